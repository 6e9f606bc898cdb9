#pragma once

// A plain TCP connection to the service, for requests no HTTP client would
// send: bytes one at a time, bodies cut short, heads beyond the caps.

#include <chrono>
#include <string>

namespace kestrava::service::test {

class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // False once the service has closed the connection.
  bool Send(const std::string& bytes);
  // Ends our sending side; the service sees the end of the request.
  void ShutdownSending();
  // Reads until the service closes the connection or the timeout passes;
  // closed tells which.
  std::string ReadUntilClosed(std::chrono::milliseconds timeout, bool* closed = nullptr);
  // Reads until the bytes hold a whole reply head and as many body bytes as
  // its Content-Length says, or the timeout passes.
  std::string ReadReply(std::chrono::milliseconds timeout);

 private:
  int fd_ = -1;
  std::string pending_;
};

}  // namespace kestrava::service::test
