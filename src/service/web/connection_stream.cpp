/*
 * Wraps one non-blocking client socket as the HTTP library's stream and adds deadlines and a stop
 * signal to it. Reads go through one buffer, and while a head is read each byte handed out passes
 * the RequestHeadGuard; ReadBody first takes body bytes left in that buffer, then reads the socket
 * directly. Every wait goes through WaitFor, which polls the socket together with the stop
 * descriptor; once a stop is seen, stopDeadline_ caps every later deadline. BeginRequest must come
 * before each head, since it restarts the guard and the request clock, and EndHead after it, so
 * that body bytes are not counted against head caps.
 */
#include "service/web/connection_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace kestrava::service {
namespace {

constexpr std::size_t kBufferBytes = 16 * 1024;
constexpr std::size_t kBodyChunkBytes = 64 * 1024;
// Bodies up to this size get their memory at once; larger ones grow as
// bytes arrive, so a client announcing a large body cannot claim the memory
// without sending it.
constexpr std::size_t kBodyReserveBytes = 512 * 1024;
// Linger drains for at most this long or this many bytes, whichever comes first, so a client that
// keeps sending cannot hold the thread.
constexpr auto kLingerTime = std::chrono::seconds(1);
constexpr std::size_t kLingerBytes = 8 * 1024 * 1024;

// For any family but IPv4 and IPv6, ip is left empty and port unchanged.
void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// Rounds up, so a deadline 0.3 ms away gives a 1 ms poll rather than 0, which would wake early and
// loop; a past deadline gives 0 and a far one is clamped to INT_MAX.
int MillisecondsUntil(ConnectionStream::Clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - ConnectionStream::Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

}  // namespace

ConnectionStream::ConnectionStream(int fd, int stopFd, const ConnectionLimits& limits)
    : fd_(fd), stopFd_(stopFd), limits_(limits), guard_(limits.head), buffer_(kBufferBytes, '\0') {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  // Replies go out in two writes (head, then body): without this, the
  // second waits for the client's delayed acknowledgement.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressOf(address, peerAddress_, peerPort_);
  }
  length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    AddressOf(address, localAddress_, localPort_);
  }
}

bool ConnectionStream::WaitFor(short events, Clock::time_point deadline) {
  for (;;) {
    const Clock::time_point limit = std::min(deadline, stopDeadline_);
    if (Clock::now() >= limit) return false;
    pollfd fds[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
    // After a stop is seen the stop descriptor is left out: nothing here drains it, so polling it
    // again would return at once on every pass.
    const nfds_t count = stopping_ ? 1 : 2;
    const int ready = ::poll(fds, count, MillisecondsUntil(limit));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) {
      stopping_ = true;
      // From the next pass the loop's limit is the earlier of the caller's deadline and this
      // grace.
      stopDeadline_ = Clock::now() + limits_.stopGrace;
    }
    // An error or hang-up also wakes us: the next call on the socket reports it.
    if (fds[0].revents != 0) return true;
  }
}

bool ConnectionStream::WaitForRequest(Clock::duration timeout) {
  // Bytes already buffered, such as a pipelined request read along with the previous one, count as
  // a request without polling.
  if (bufferStart_ < bufferEnd_) return true;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  const nfds_t count = stopping_ ? 1 : 2;
  // While stopping only an immediate check is made, so an idle connection closes at once.
  const int ready = ::poll(fds, count, stopping_ ? 0 : MillisecondsUntil(Clock::now() + timeout));
  if (ready <= 0) return false;
  if (count == 2 && (fds[1].revents & POLLIN) != 0) {
    stopping_ = true;
    stopDeadline_ = Clock::now() + limits_.stopGrace;
    // Only a request that is already there is still served.
    pollfd socket = {fd_, POLLIN, 0};
    return ::poll(&socket, 1, 0) > 0;
  }
  return fds[0].revents != 0;
}

// Restarts the guard's counts and the clock that both the head deadline and the logged duration
// start from, and clears the previous reply's flags.
void ConnectionStream::BeginRequest() {
  inHead_ = true;
  guard_.Reset();
  requestStart_ = Clock::now();
  replyStarted_ = false;
  closeAfterReply_ = false;
}

// The allowance grows with the bytes already moved: with a 10 s request timeout and 16 KiB/s,
// 163840 bytes add 10000 ms, so the deadline is start plus 20 s. A rate of 0 is taken as 1 so
// there is no division by zero.
ConnectionStream::Clock::time_point ConnectionStream::TransferDeadline(Clock::time_point start,
                                                                       std::size_t bytes) const {
  const auto allowance = std::chrono::milliseconds(static_cast<std::int64_t>(
      bytes * 1000 / std::max<std::size_t>(limits_.minBytesPerSecond, 1)));
  return start + limits_.requestTimeout + allowance;
}

// A return of 0 means the peer closed and is passed on without marking a failure; only errors and
// missed deadlines set readFailed_.
ssize_t ConnectionStream::Receive(char* ptr, std::size_t size, Clock::time_point deadline) {
  for (;;) {
    const ssize_t received = ::recv(fd_, ptr, size, 0);
    if (received >= 0) return received;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(POLLIN, deadline)) continue;
    readFailed_ = true;
    return -1;
  }
}

// Every read through here shares one deadline, the request timeout counted from BeginRequest.
ssize_t ConnectionStream::read(char* ptr, std::size_t size) {
  if (readFailed_) return -1;
  if (bufferStart_ == bufferEnd_) {
    const ssize_t received =
        Receive(buffer_.data(), buffer_.size(), requestStart_ + limits_.requestTimeout);
    if (received <= 0) return received;
    bufferStart_ = 0;
    bufferEnd_ = static_cast<std::size_t>(received);
  }
  const std::size_t count = std::min(size, bufferEnd_ - bufferStart_);
  // Only the bytes handed out are checked; bytes left in the buffer are checked when a later read
  // takes them, or not at all if ReadBody takes them after EndHead.
  if (inHead_) {
    for (std::size_t i = 0; i < count; ++i) {
      // The failure is sticky: this and every later read return -1.
      if (!guard_.Accept(buffer_[bufferStart_ + i])) {
        readFailed_ = true;
        return -1;
      }
    }
  }
  std::memcpy(ptr, buffer_.data() + bufferStart_, count);
  bufferStart_ += count;
  return static_cast<ssize_t>(count);
}

// Body bytes that came with the head are used first. Example: length 100000 with 3000 buffered
// appends those 3000, then asks recv for min(97000, 65536) = 65536 bytes.
bool ConnectionStream::ReadBody(std::size_t length, std::string& body) {
  body.clear();
  body.reserve(std::min(length, kBodyReserveBytes));
  const Clock::time_point start = Clock::now();
  const std::size_t buffered = std::min(length, bufferEnd_ - bufferStart_);
  body.append(buffer_.data() + bufferStart_, buffered);
  bufferStart_ += buffered;
  while (body.size() < length) {
    const std::size_t old = body.size();
    const std::size_t chunk = std::min(length - old, kBodyChunkBytes);
    // The string grows before each recv and shrinks to what arrived, so memory past
    // kBodyReserveBytes is taken at most one chunk ahead of the data.
    body.resize(old + chunk);
    // The deadline is recomputed from the bytes received so far, so a steady sender gains time
    // while a stalled one runs out.
    const ssize_t received = Receive(body.data() + old, chunk, TransferDeadline(start, old));
    if (received <= 0) {
      body.resize(old);
      readFailed_ = true;
      return false;
    }
    body.resize(old + static_cast<std::size_t>(received));
  }
  return true;
}

ssize_t ConnectionStream::write(const char* ptr, std::size_t size) {
  if (writeFailed_) return -1;
  // The first write of a reply starts its clock, so head and body writes share one deadline that
  // grows with the bytes sent.
  if (!replyStarted_) {
    replyStarted_ = true;
    replyStart_ = Clock::now();
    replyBytes_ = 0;
  }
  std::size_t done = 0;
  while (done < size) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
    // the process.
    const ssize_t sent = ::send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
      replyBytes_ += static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        WaitFor(POLLOUT, TransferDeadline(replyStart_, replyBytes_))) {
      continue;
    }
    writeFailed_ = true;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

bool ConnectionStream::is_readable() const {
  if (bufferStart_ < bufferEnd_) return true;
  pollfd socket = {fd_, POLLIN, 0};
  return ::poll(&socket, 1, 0) > 0;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = peerAddress_;
  port = peerPort_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
  ip = localAddress_;
  port = localPort_;
}

// Skipped after a failed read or write. Shutting down the sending side lets the client see the
// reply end while its remaining bytes are read and dropped.
void ConnectionStream::Linger() {
  if (readFailed_ || writeFailed_) return;
  ::shutdown(fd_, SHUT_WR);
  const Clock::time_point deadline = Clock::now() + kLingerTime;
  char sink[kBufferBytes];
  std::size_t drained = 0;
  // Draining ends at end of stream, an error, the deadline, kLingerBytes or a stop's grace,
  // whichever comes first.
  while (drained < kLingerBytes) {
    const ssize_t received = ::recv(fd_, sink, sizeof sink, 0);
    if (received > 0) {
      drained += static_cast<std::size_t>(received);
    } else if (received < 0 && errno == EINTR) {
      continue;
    } else if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
               WaitFor(POLLIN, deadline)) {
      continue;
    } else {
      return;
    }
  }
}

}  // namespace kestrava::service
