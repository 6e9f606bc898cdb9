/*
 * Opens a blocking TCP connection to the service on the loopback address and sends or reads raw
 * bytes against a deadline. Every read goes through ReadSome, which polls for the time left and
 * appends what one recv returns. ReadReply cuts a single reply off the buffered bytes, using its
 * head and Content-Length, and keeps any bytes beyond it in pending_ for the next call.
 * ReadUntilClosed takes those leftover bytes first.
 */
#include "raw_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace kestrava::service::test {
namespace {

// Reads what is there within the time left: bytes, or "" with closed set.
bool ReadSome(int fd, std::string& into, std::chrono::steady_clock::time_point deadline,
              bool& closed) {
  // The deadline is absolute, so a caller's loop of ReadSome calls shares one timeout. False means
  // a timeout, a poll failure, or a close, and only a close sets closed.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd wait = {fd, POLLIN, 0};
  if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
  char buffer[65536];
  const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
  if (n <= 0) {
    closed = true;
    return false;
  }
  into.append(buffer, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

RawConnection::RawConnection(int port) {
  // Throws if either socket or connect fails.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to the service");
  }
}

RawConnection::~RawConnection() {
  ::close(fd_);
}

bool RawConnection::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer yield an error instead of SIGPIPE ending the test. An
    // interrupted call is retried, and short sends loop until every byte is sent.
    const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    done += static_cast<std::size_t>(sent);
  }
  return true;
}

void RawConnection::ShutdownSending() {
  ::shutdown(fd_, SHUT_WR);
}

std::string RawConnection::ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Bytes that ReadReply buffered beyond its last reply come first.
  std::string bytes = std::move(pending_);
  pending_.clear();
  bool ended = false;
  while (!ended && ReadSome(fd_, bytes, deadline, ended)) {
  }
  if (closed != nullptr) *closed = ended;
  return bytes;
}

std::string RawConnection::ReadReply(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string& bytes = pending_;
  bool closed = false;
  for (;;) {
    const std::size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      std::string head = bytes.substr(0, headEnd);
      // The head is lowercased so the header is found whatever its case. The offset 17 is the
      // length of "\r\ncontent-length:". Without the header the length is 0: a head ending at 100
      // with a length of 2 gives a 106-byte reply.
      std::transform(head.begin(), head.end(), head.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::size_t length = 0;
      const std::size_t at = head.find("\r\ncontent-length:");
      if (at != std::string::npos) length = std::stoul(head.substr(at + 17));
      if (bytes.size() >= headEnd + 4 + length) {
        std::string reply = bytes.substr(0, headEnd + 4 + length);
        bytes.erase(0, headEnd + 4 + length);
        return reply;
      }
    }
    // On a timeout or close, the caller gets whatever was gathered, so a partial or empty reply
    // shows as such.
    if (!ReadSome(fd_, bytes, deadline, closed)) {
      std::string partial = std::move(bytes);
      bytes.clear();
      return partial;
    }
  }
}

}  // namespace kestrava::service::test
