/*
 * Starts a program as a child process in a chosen folder with an adjusted environment, sends its
 * output and errors to hidden files in that folder, and lets a test wait for it, read its output
 * and stop it. The constructor prepares every string and pointer array before fork, so the child
 * only opens files, duplicates descriptors, changes folder and calls execve. WaitExit stores the
 * exit code in exitCode_, and Running, Kill and FirstStdoutLine all go through it, so the child is
 * reaped once. The destructor stops the child, closes the stdin pipe and removes both files.
 */
#include "program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

// Read by the constructor to copy the parent's environment entry by entry.
extern char** environ;

namespace kestrava::e2e {

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A normal exit gives its status and a signal gives 128 plus the signal number, so SIGKILL (9)
// gives 137; any other status gives -1.
int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ProgramRun::ProgramRun(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::filesystem::path& workDir,
                       const std::map<std::string, std::string>& env, bool pipeStdin) {
  // The pid and counter keep file names apart across runs of the same program, e.g. "game-4321-1"
  // then "game-4321-2".
  static int counter = 0;
  const std::string stem = program.filename().string() + "-" + std::to_string(::getpid()) + "-" +
                           std::to_string(++counter);
  outFile_ = workDir / ("." + stem + ".out");
  errFile_ = workDir / ("." + stem + ".err");

  // Everything the child needs is prepared here: after fork only
  // async-signal-safe calls are made.
  std::vector<std::string> envStrings;
  // An inherited entry is kept unless env names it; the name is the text before the first '='.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (env.count(name) == 0) envStrings.push_back(entry);
  }
  // An empty value adds nothing, so with the filter above it unsets the variable.
  for (const auto& [name, value] : env) {
    if (!value.empty()) envStrings.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  // These pointers point into envStrings and argStrings, which must stay alive and unchanged until
  // execve.
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program.string()};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string dir = workDir.string();
  const std::string out = outFile_.string();
  const std::string err = errFile_.string();

  int pipeFds[2] = {-1, -1};
  // O_CLOEXEC keeps both ends out of the executed program; the copy dup2 makes on stdin does not
  // carry the flag and survives.
  if (pipeStdin && ::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 marks a failed setup and 127 a failed execve; the test sees either through WaitExit.
    if (outFd < 0 || errFd < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(outFd, STDOUT_FILENO);
    ::dup2(errFd, STDERR_FILENO);
    if (pipeStdin) {
      ::dup2(pipeFds[0], STDIN_FILENO);
    } else {
      const int nullFd = ::open("/dev/null", O_RDONLY);
      ::dup2(nullFd, STDIN_FILENO);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // Only the write end stays in the parent, so closing stdinFd_ gives the child end of file.
  if (pipeStdin) {
    ::close(pipeFds[0]);
    stdinFd_ = pipeFds[1];
  }
}

ProgramRun::~ProgramRun() {
  Kill();
  if (stdinFd_ >= 0) ::close(stdinFd_);
  std::error_code ignored;
  std::filesystem::remove(outFile_, ignored);
  std::filesystem::remove(errFile_, ignored);
}

// Checks waitpid without blocking every 20 ms until the child is reaped or the deadline passes; a
// zero timeout makes one check, and once exitCode_ is set no further wait is made.
std::optional<int> ProgramRun::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exitCode_) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exitCode_ = CodeOf(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exitCode_;
}

bool ProgramRun::Running() {
  return !WaitExit(std::chrono::milliseconds(0));
}

// Returns at once if no child was started or it is already reaped; otherwise SIGTERM, up to 5 s,
// then SIGKILL and up to 5 s more.
void ProgramRun::Kill() {
  if (pid_ <= 0 || exitCode_) return;
  ::kill(pid_, SIGTERM);
  if (!WaitExit(std::chrono::seconds(5))) {
    ::kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(5));
  }
}

// Rereads the whole file every 20 ms; gives an empty string on timeout or when the program ends
// without a full line.
std::string ProgramRun::FirstStdoutLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string text = ReadAll(outFile_);
    const auto end = text.find('\n');
    if (end != std::string::npos) return text.substr(0, end);
    if (std::chrono::steady_clock::now() >= deadline || !Running()) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string ProgramRun::Stdout() const {
  return ReadAll(outFile_);
}
std::string ProgramRun::Stderr() const {
  return ReadAll(errFile_);
}

// Output is gathered in 4 KiB reads; a failed popen gives an empty string and the exit status is
// not returned.
std::string Capture(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), n);
  ::pclose(pipe);
  return output;
}

}  // namespace kestrava::e2e
