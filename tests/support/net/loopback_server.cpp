#include "support/net/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace kestrava::test {

namespace {

// Binds to port 0 so the kernel picks a free port, then reads that port back into `port` with
// getsockname. On any failure the socket is closed before the throw.
int ListenOnLoopback(int backlog, std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("test server: socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

std::size_t ContentLengthOf(const std::string& head) {
  std::string lower = head;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The leading CRLF limits the match to the start of a header line; the request line's CRLF comes
  // before the first header. 17 is the length of "\r\ncontent-length:". strtoul skips the spaces
  // after the colon, and a missing header gives 0, meaning no body.
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL keeps a write to a closed peer from raising SIGPIPE. A short send loops on the
    // bytes still unsent.
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the client went away; the test sees that on its side
    done += static_cast<std::size_t>(sent);
  }
}

}  // namespace

// Builds one piece with no delay and no gate; read stays at its default, kRequest.
Exchange Reply(std::string bytes, Exchange::After after) {
  Exchange exchange;
  exchange.reply.push_back(ReplyPiece{std::move(bytes)});
  exchange.after = after;
  return exchange;
}

LoopbackServer::LoopbackServer(std::vector<ConnectionScript> scripts)
    : scripts_(std::move(scripts)), requests_(scripts_.size()) {
  listener_ = ListenOnLoopback(16, port_);
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    ::close(listener_);
    throw std::runtime_error("test server: pipe2() failed");
  }
  thread_ = std::thread([this] { Run(); });
}

LoopbackServer::~LoopbackServer() {
  {
    // stop_ is set under the mutex so that a thread testing it in a condition-variable predicate
    // cannot miss the notify that follows.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  // Wakes the accept loop and every connection blocked in poll. The listener and the pipe are
  // closed only after the join, because Run first joins the connection threads that still poll
  // them.
  [[maybe_unused]] ssize_t ignored = ::write(wake_[1], "x", 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string LoopbackServer::HostPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::Url(const std::string& path) const {
  return "http://" + HostPort() + path;
}

std::vector<std::vector<std::string>> LoopbackServer::Requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller can read it while connection threads keep recording.
  return requests_;
}

std::vector<std::string> LoopbackServer::AllRequests() const {
  std::vector<std::string> all;
  for (const auto& connection : Requests())
    all.insert(all.end(), connection.begin(), connection.end());
  return all;
}

int LoopbackServer::AcceptedConnections() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

void LoopbackServer::OpenGate() {
  {
    std::lock_guard lock(mutex_);
    gate_open_ = true;
  }
  changed_.notify_all();
}

bool LoopbackServer::WaitForExchanges(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return exchanges_done_ >= count; });
}

bool LoopbackServer::WaitUntilDone(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts only scripted connections; Run closes extra ones without touching served_.
  return changed_.wait_for(lock, timeout, [&] { return served_ == scripts_.size(); });
}

bool LoopbackServer::WaitReadable(int fd, int timeoutMs) const {
  pollfd entries[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(entries, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    // A stop wins even when fd is readable as well.
    if (ready <= 0 || stop_) return false;
    return entries[0].revents != 0;
  }
}

bool LoopbackServer::Pause(std::chrono::milliseconds delay, bool gated) {
  std::unique_lock lock(mutex_);
  // The gate is awaited with no time limit, so the delay is counted from the moment the gate
  // opens.
  if (gated) changed_.wait(lock, [&] { return stop_ || gate_open_; });
  changed_.wait_for(lock, delay, [&] { return stop_.load(); });
  return !stop_;
}

void LoopbackServer::Record(std::size_t connectionIndex, std::string request) {
  std::lock_guard lock(mutex_);
  requests_[connectionIndex].push_back(std::move(request));
}

void LoopbackServer::Run() {
  std::vector<std::thread> connections;
  std::size_t next = 0;
  while (WaitReadable(listener_, -1)) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    {
      std::lock_guard lock(mutex_);
      ++accepted_;
    }
    // accepted_ already counts this connection, so a test can see an unscripted connect even
    // though it is closed at once.
    if (next >= scripts_.size()) {
      ::close(fd);  // not in the script: the client sees the peer close
      continue;
    }
    const std::size_t index = next++;
    // The index follows accept order. The thread raises served_ once Serve returns, however the
    // script ended.
    connections.emplace_back([this, fd, index] {
      Serve(fd, scripts_[index], index);
      {
        std::lock_guard lock(mutex_);
        ++served_;
      }
      changed_.notify_all();
    });
  }
  for (auto& connection : connections) connection.join();
}

void LoopbackServer::Serve(int fd, const ConnectionScript& script, std::size_t index) {
  std::string pending;  // bytes received beyond the request just read
  auto receive = [&]() {
    if (!WaitReadable(fd, -1)) return false;
    char chunk[65536];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending.append(chunk, static_cast<std::size_t>(got));
    return true;
  };
  auto finishExchange = [&] {
    {
      std::lock_guard lock(mutex_);
      ++exchanges_done_;
    }
    changed_.notify_all();
  };

  bool open = true;
  for (const Exchange& exchange : script) {
    if (exchange.read != Exchange::Read::kNothing) {
      std::size_t headEnd;
      // Gathers bytes until a blank line ends the head. A close before that records whatever
      // partial bytes came and ends the script.
      while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        if (!receive()) {
          if (!pending.empty()) Record(index, pending);
          open = false;
          break;
        }
      }
      if (!open) break;
      // With kHead only the head and its blank line are consumed, and body bytes that came in the
      // same recv stay in pending. Example: a head ending at offset 80 with "Content-Length: 5"
      // gives a size of 84 + 5 = 89.
      std::size_t size = headEnd + 4;
      if (exchange.read == Exchange::Read::kRequest) {
        size += ContentLengthOf(pending.substr(0, headEnd + 2));
        while (pending.size() < size) {
          if (!receive()) {
            open = false;
            break;
          }
        }
        if (!open) {
          Record(index, pending);
          break;
        }
      }
      Record(index, pending.substr(0, size));
      pending.erase(0, size);
    }
    for (const ReplyPiece& piece : exchange.reply) {
      if (!Pause(piece.delay, piece.gated)) {
        open = false;
        break;
      }
      SendAll(fd, piece.bytes);
    }
    if (!open) break;
    // Shutting down the write side sends FIN before the close. The exchange is counted only after
    // the close, so a test woken by WaitForExchanges finds the connection already closed.
    // Returning here skips the closing wait below.
    if (exchange.after == Exchange::After::kClose) {
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
      fd = -1;
      finishExchange();
      return;
    }
    if (exchange.after == Exchange::After::kStall) {
      // Holds the connection until the server stops; a stalled exchange is never counted in
      // exchanges_done_.
      Pause(std::chrono::hours(24), false);
      break;
    }
    finishExchange();
  }
  // Only a script that ends in kKeep, or an empty one, waits here for the client to close. receive
  // returns false on end of stream, on error or on stop.
  if (open && fd >= 0 && (script.empty() || script.back().after == Exchange::After::kKeep)) {
    // Wait for the client's close; a request nobody scripted is recorded and
    // answered by closing.
    while (receive()) {
    }
    if (!pending.empty()) Record(index, pending);
  }
  if (fd >= 0) ::close(fd);
}

UnansweredListener::UnansweredListener() {
  listener_ = ListenOnLoopback(0, port_);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  // Fill the accept queue; a few more than needed, as the queue length the
  // kernel allows for a backlog of 0 is its own business.
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, so connect returns at once instead of waiting on a handshake that the full
    // queue may never finish.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(fd);
  }
  // Give the handshakes that can complete the time to do so.
  ::usleep(50 * 1000);
}

// The filler connections are closed before the listener they were queued on.
UnansweredListener::~UnansweredListener() {
  for (int fd : fillers_) ::close(fd);
  ::close(listener_);
}

// The kernel picks a free port, and that socket is closed at once, so nothing listens on the port
// when it is returned.
std::uint16_t UnusedPort() {
  std::uint16_t port = 0;
  const int fd = ListenOnLoopback(1, port);
  ::close(fd);
  return port;
}

}  // namespace kestrava::test
