#pragma once

// The real build/kestrava-service, started for a test on a free loopback
// port with a data folder of the test's. Its standard error is read all the
// time (so a full pipe never stalls it) and kept for the test to look at.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace kestrava::service::test {

// Where the test build put the program.
std::string ServiceBinary();

struct CommandResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs kestrava-service with the arguments and stdin text, to its end.
CommandResult RunService(const std::vector<std::string>& arguments, const std::string& input = {},
                         const std::vector<std::string>& environment = {});

class ServiceProcess {
 public:
  // Starts the service with --listen 127.0.0.1:0 --data dataFolder and the
  // extra arguments, and waits until it listens. Throws when it does not.
  explicit ServiceProcess(const std::filesystem::path& dataFolder,
                          std::vector<std::string> extraArguments = {});
  // Kills the process if it still runs.
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int Port() const { return port_; }
  pid_t Pid() const { return pid_; }
  // A client for this service, with short time limits.
  httplib::Client Client() const;

  // Sends SIGTERM and waits at most timeout; returns the exit status, or -1
  // when the process still ran at the end (it is then killed).
  int Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // SIGKILL, as a crash would end it.
  void Kill();
  bool Running();

  // The lines written to standard error so far.
  std::vector<std::string> Log() const;
  // Waits until a log line contains the text; false on timeout.
  bool WaitForLog(const std::string& text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  void ReadErrors(int fd);
  int Reap(int options);

  pid_t pid_ = -1;
  int port_ = 0;
  int exitStatus_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

}  // namespace kestrava::service::test
