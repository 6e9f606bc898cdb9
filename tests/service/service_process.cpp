/*
 * Starts the service binary as a child process with posix_spawn, in two ways: RunService runs it
 * to completion and captures stdout, stderr and the exit status, while ServiceProcess keeps it
 * running as a server. For the server, a reader thread drains standard error line by line under
 * mutex_. It takes the port from the listening line and signals changed_, and the constructor
 * blocks on that signal until a port appears or the stream ends. Reap stores the exit status in
 * exitStatus_, so later calls to Running, Terminate, Kill and the destructor return that stored
 * status instead of waiting on the pid again.
 */
#include "service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// The POSIX array of this process's environment; each child gets a copy of it, so the caller's
// entries are added to it rather than replacing it.
extern char** environ;

namespace kestrava::service::test {
namespace {

// The service prints this prefix once it is bound; the digits that follow it are parsed as the
// port.
constexpr std::string_view kListening = "kestrava-service: listening on http://127.0.0.1:";

// Folds a waitpid status into one number: the exit code, or 128 plus the signal, so SIGKILL (9)
// gives 137; any other state, such as a stopped child, gives -1.
int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

// Starts the program with the given ends of pipes as its standard streams.
pid_t Spawn(const std::vector<std::string>& arguments, int in, int out, int err,
            const std::vector<std::string>& environment) {
  // The binary path doubles as argv[0] and as the executable path passed to posix_spawn, so no
  // PATH search is involved.
  std::vector<std::string> argv = {ServiceBinary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  // These pointers view the strings owned by argv, which stays in scope until posix_spawn has
  // returned.
  for (auto& argument : argv) args.push_back(argument.data());
  args.push_back(nullptr);

  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  // A negative descriptor leaves that stream inherited from the test. The pipes are opened
  // O_CLOEXEC, so only the dup2 copies on 0, 1 and 2 reach the program.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  pid_t pid = -1;
  // posix_spawn reports failure through its return value rather than errno, hence strerror(error).
  const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    throw std::runtime_error(std::string("cannot start the service: ") + std::strerror(error));
  return pid;
}

// Reads until end of file, that is, until every write end is closed. EINTR is retried; any other
// error ends the read and returns what was read so far.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string ServiceBinary() {
  return KESTRAVA_SERVICE_BINARY;
}

CommandResult RunService(const std::vector<std::string>& arguments, const std::string& input,
                         const std::vector<std::string>& environment) {
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }
  // The parent's copies of the child's pipe ends are closed next; if out[1] or err[1] stayed open
  // here, ReadAll would never see end of file.
  const pid_t pid = Spawn(arguments, in[0], out[1], err[1], environment);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The input is small: it fits the pipe, so writing before reading cannot stall.
  [[maybe_unused]] const ssize_t written = ::write(in[1], input.data(), input.size());
  ::close(in[1]);
  // stderr is drained on a second thread while this thread reads stdout. That way a child that
  // fills one pipe cannot stall while the test blocks reading the other.
  CommandResult result;
  std::thread errors([&] { result.err = ReadAll(err[0]); });
  result.out = ReadAll(out[0]);
  errors.join();
  ::close(out[0]);
  ::close(err[0]);
  // The child is reaped only after both streams reach end of file; waitpid is retried when a
  // signal interrupts it.
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  result.status = StatusOf(raw);
  return result;
}

ServiceProcess::ServiceProcess(const std::filesystem::path& dataFolder,
                               std::vector<std::string> extraArguments) {
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  // Port 0 lets the kernel pick a free port; the real one is learned from the listening line.
  std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--data", dataFolder.string()};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  // stdin comes from /dev/null so the service reads end of file at once instead of the test's
  // input; stdout (-1) stays inherited.
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_ = Spawn(arguments, devNull, -1, err[1], {});
  ::close(devNull);
  ::close(err[1]);
  // The read end is passed by value; the reader thread owns it and closes it when the stream ends.
  reader_ = std::thread([this, fd = err[0]] { ReadErrors(fd); });
  std::unique_lock lock(mutex_);
  // Waits up to 20 s for either a port or the end of stderr, which happens when the process exits
  // before listening.
  const bool listening =
      changed_.wait_for(lock, std::chrono::seconds(20), [&] { return port_ != 0 || ended_; });
  if (!listening || port_ == 0) {
    std::string log;
    for (const auto& line : lines_) log += line + "\n";
    // The lock is dropped before Kill so the reader thread, which takes mutex_ for every line, is
    // not held up.
    lock.unlock();
    Kill();
    throw std::runtime_error("the service did not start listening:\n" + log);
  }
}

ServiceProcess::~ServiceProcess() {
  // Once the process is gone its stderr write end closes, the reader sees end of file, and the
  // join can return.
  if (pid_ > 0 && exitStatus_ < 0) Kill();
  if (reader_.joinable()) reader_.join();
}

// A piece of text with no newline yet waits in pending; a final piece that never gets a newline is
// not added to lines_.
void ServiceProcess::ReadErrors(int fd) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      std::lock_guard lock(mutex_);
      // Only the first listening line sets the port. stoi stops at the first non-digit, so
      // ":41823" followed by other text still gives 41823.
      if (port_ == 0 && line.starts_with(kListening)) {
        port_ = std::stoi(line.substr(kListening.size()));
      }
      lines_.push_back(std::move(line));
      // Every new line wakes both the constructor's wait and any WaitForLog call, so each rechecks
      // its condition.
      changed_.notify_all();
    }
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  // Set under the lock after the descriptor is closed; this ends the constructor's wait when the
  // service exits without ever listening.
  ended_ = true;
  changed_.notify_all();
}

httplib::Client ServiceProcess::Client() const {
  // A new client is built on each call, using the port captured when the service started.
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(std::chrono::seconds(5));
  client.set_read_timeout(std::chrono::seconds(10));
  client.set_write_timeout(std::chrono::seconds(10));
  return client;
}

int ServiceProcess::Reap(int options) {
  // Once the status is stored, waitpid is not called again. With WNOHANG, a running child makes
  // waitpid return 0, which leaves exitStatus_ at -1.
  if (exitStatus_ >= 0) return exitStatus_;
  int raw = 0;
  pid_t done;
  while ((done = ::waitpid(pid_, &raw, options)) < 0 && errno == EINTR) {
  }
  if (done == pid_) exitStatus_ = StatusOf(raw);
  return exitStatus_;
}

bool ServiceProcess::Running() {
  return Reap(WNOHANG) < 0;
}

int ServiceProcess::Terminate(std::chrono::milliseconds timeout) {
  // Polls every 10 ms instead of blocking in waitpid so the deadline can be kept. On timeout it
  // falls back to SIGKILL and returns -1, even though Kill has reaped the process.
  if (!Running()) return exitStatus_;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Running()) return exitStatus_;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Kill();
  return -1;
}

void ServiceProcess::Kill() {
  // Does nothing if the process never started or has already been reaped, so no signal goes to a
  // pid that is no longer ours.
  if (pid_ <= 0 || exitStatus_ >= 0) return;
  ::kill(pid_, SIGKILL);
  // SIGKILL cannot be caught, so this blocking reap returns promptly and records 137.
  Reap(0);
}

std::vector<std::string> ServiceProcess::Log() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so the caller can read it without racing the reader
  // thread.
  return lines_;
}

bool ServiceProcess::WaitForLog(const std::string& text, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate rescans every line on each wake, so lines logged before the call also count. It
  // returns false only if no line matches when the timeout ends.
  return changed_.wait_for(lock, timeout, [&] {
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  });
}

}  // namespace kestrava::service::test
