/*
 * Opens, reads, writes and checks one non-blocking IPv4 TCP socket. Open binds, resolves and
 * starts the connect, waits for writability and reads the outcome from SO_ERROR, keeping the
 * socket in a guard until the connection owns it. Receive and Probe wait through WaitForSocket,
 * which runs the event pump; Send waits without it. Errors are mapped from errno to Winsock codes
 * before raising, and peer_gone_ records a close or reset so later reads end at once.
 */
#include "net/connection_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "net/connection_wait.h"
#include "net/net_errors.h"
#include "net/socket_error_codes.h"
#include "net/socket_resolve.h"

namespace kestrava::net {

namespace {

// Closes a socket that is not yet handed to a SocketConnection.
struct SocketGuard {
  int fd;
  // Runs on every throw out of Open, so a failed open leaves no socket behind.
  ~SocketGuard() {
    if (fd >= 0) ::close(fd);
  }
  int Release() { return std::exchange(fd, -1); }
};

bool ClosesConnection(int code) {
  // These codes mean the connection is finished; Send then marks the peer gone and closes.
  return code == kWsaEConnAborted || code == kWsaEConnReset || code == kWsaEShutdown;
}

}  // namespace

std::unique_ptr<SocketConnection> SocketConnection::Open(const std::string& host,
                                                         std::uint16_t port, int connectTimeoutMs,
                                                         EventPump* pump) {
  SocketGuard guard{::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (guard.fd < 0) throw SocketUnavailable();

  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The port stays 0 from the zero initialisation, so the system chooses the local port.
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(guard.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    RaiseSocketError(WinsockCodeFromErrno(errno));
  }

  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  remote.sin_addr = ResolveHost(host);

  if (::connect(guard.fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    // A non-blocking connect normally reports EINPROGRESS; after EINTR the connect also goes on,
    // so both are waited for.
    if (errno != EINPROGRESS && errno != EINTR) {
      throw ConnectError(SocketErrorMessage(WinsockCodeFromErrno(errno)));
    }
    const int limit = connectTimeoutMs > 0 ? connectTimeoutMs : kDefaultConnectWaitMs;
    if (!WaitForSocket(guard.fd, POLLOUT, limit, kConnectWaitSliceMs, pump)) {
      throw ConnectTimeout();  // the guard closes the socket
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only ends the wait; SO_ERROR tells whether the connect worked, and a failing
    // getsockopt reports its own errno instead.
    if (::getsockopt(guard.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) throw ConnectError(SocketErrorMessage(WinsockCodeFromErrno(error)));
  }
  // The constructor is private, so std::make_unique cannot reach it; Release stops the guard from
  // closing the descriptor the connection now owns.
  return std::unique_ptr<SocketConnection>(new SocketConnection(guard.Release(), pump));
}

SocketConnection::~SocketConnection() {
  Close();
}

void SocketConnection::Close() {
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  ::close(fd_);
  fd_ = -1;
}

std::size_t SocketConnection::Receive(char* dest, std::size_t max, int limitMs, bool bytesWaiting) {
  // After a close or reset the reader sees end of data at once instead of waiting.
  if (fd_ < 0 || peer_gone_) return 0;
  for (;;) {
    if (!WaitForSocket(fd_, POLLIN, limitMs, kDataWaitSliceMs, pump_)) throw ReadTimeout();
    const ssize_t got = ::recv(fd_, dest, max, 0);
    if (got > 0) return static_cast<std::size_t>(got);
    if (got == 0) {
      peer_gone_ = true;
      return 0;
    }
    // Readiness can be spurious, so these errors just wait again.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    const int code = WinsockCodeFromErrno(errno);
    peer_gone_ = true;
    // An abort after the peer's last bytes arrived is taken as its close, so
    // those bytes still count.
    if (bytesWaiting && (code == kWsaEConnAborted || code == kWsaEShutdown)) return 0;
    RaiseSocketError(code);
  }
}

void SocketConnection::Send(std::string_view data, std::size_t pieceSize, int stallLimitMs) {
  // A piece size of 0 would never make progress, so it becomes 1.
  pieceSize = std::max<std::size_t>(pieceSize, 1);
  while (!data.empty()) {
    if (fd_ < 0) RaiseSocketError(kWsaEShutdown);
    const std::size_t piece = std::min(pieceSize, data.size());
    const ssize_t sent = ::send(fd_, data.data(), piece, MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitForSocketQuietly(fd_, POLLOUT, stallLimitMs)) {
        Close();
        RaiseSocketError(kWsaETimedOut);
      }
      continue;
    }
    // A send that returns 0 counts as a shutdown.
    const int code = sent < 0 ? WinsockCodeFromErrno(errno) : kWsaEShutdown;
    if (ClosesConnection(code)) {
      peer_gone_ = true;
      Close();
    }
    RaiseSocketError(code);
  }
}

bool SocketConnection::Probe() {
  if (fd_ < 0 || peer_gone_) return false;
  // Nothing readable within 1 ms means the connection is idle and can carry a new request.
  if (!WaitForSocket(fd_, POLLIN, 1, kDataWaitSliceMs, pump_)) return true;
  char byte;
  const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK);
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  // A close, a reset, or bytes that no request asked for: a new request on
  // this connection would read them as its answer.
  peer_gone_ = true;
  return false;
}

}  // namespace kestrava::net
