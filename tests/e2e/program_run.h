#pragma once

// Runs a program of the build as a person would start it: in a folder of the
// test's choice, with extra environment variables, its output kept in files;
// and ends it when the test is done with it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::e2e {

class ProgramRun {
 public:
  // `env` entries override the inherited environment; an empty value unsets
  // the variable.
  ProgramRun(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& workDir, const std::map<std::string, std::string>& env,
             bool pipeStdin = false);
  // Kills the program if it still runs.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The exit code once the program ended by itself within `timeout`; a
  // program killed by a signal gives 128 + the signal number.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  bool Running();
  void Kill();
  // The first line the program printed, waited for up to `timeout`.
  std::string FirstStdoutLine(std::chrono::milliseconds timeout);
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int stdinFd_ = -1;
  std::optional<int> exitCode_;
  std::filesystem::path outFile_;
  std::filesystem::path errFile_;
};

// Runs a short command (xdotool, xprop) and returns its standard output.
std::string Capture(const std::string& command);

}  // namespace kestrava::e2e
