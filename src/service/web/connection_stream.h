#pragma once

// One client connection as the HTTP library reads and writes it, with the
// time limits the library lacks: its own read timeout restarts with every
// byte, so a client trickling one byte a second would hold a thread forever.
// Here a request's head must arrive within the request timeout of its first
// byte; a body and a reply get the same time plus what they need at a
// minimum transfer rate. A stop of the server shortens every limit to a
// short grace, so requests in flight end and idle connections close at once.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

#include <httplib.h>

#include "service/web/request_head_guard.h"

namespace kestrava::service {

struct ConnectionLimits {
  using Duration = std::chrono::milliseconds;
  // Between keep-alive requests.
  Duration idleTimeout{std::chrono::seconds(5)};
  Duration requestTimeout{std::chrono::seconds(10)};
  // Bodies and replies slower than this, past the request timeout, are cut.
  std::size_t minBytesPerSecond = 16 * 1024;
  // What a request in flight still gets once the server stops.
  Duration stopGrace{std::chrono::seconds(2)};
  RequestHeadLimits head;
};

class ConnectionStream final : public httplib::Stream {
 public:
  using Clock = std::chrono::steady_clock;

  // fd: the connected socket, made non-blocking here; stopFd becomes
  // readable when the server stops. Neither is closed here.
  ConnectionStream(int fd, int stopFd, const ConnectionLimits& limits);

  // Waits for the first byte of the next request: false when none comes in
  // time or the server stops first. A peer that closed counts as a byte:
  // the read then tells.
  bool WaitForRequest(Clock::duration timeout);
  // The next request's head starts now.
  void BeginRequest();
  // The head is read; the handler runs.
  void EndHead() { inHead_ = false; }
  // Reads exactly length body bytes; false when the client stops sending,
  // sends too slowly or closes first.
  bool ReadBody(std::size_t length, std::string& body);
  // Ends the connection after this reply, for replies sent while the
  // client may still be sending a body nobody reads.
  void CloseAfterReply() { closeAfterReply_ = true; }
  bool ClosesAfterReply() const { return closeAfterReply_; }
  bool Stopping() const { return stopping_; }
  // A read broke a limit, timed out or failed: the connection cannot go on.
  bool ReadFailed() const { return readFailed_; }
  Clock::time_point RequestStart() const { return requestStart_; }
  const std::string& PeerAddress() const { return peerAddress_; }
  // Before the socket is closed with unread bytes in it: ends our sending
  // side and reads what still comes for a moment, so that the client gets
  // the reply rather than a reset.
  void Linger();

  // httplib::Stream
  bool is_readable() const override;
  bool is_writable() const override { return !writeFailed_; }
  ssize_t read(char* ptr, std::size_t size) override;
  ssize_t write(const char* ptr, std::size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  // Waits until fd is ready for events or the deadline passes; a stop seen
  // on the way shortens the deadline to the grace.
  bool WaitFor(short events, Clock::time_point deadline);
  Clock::time_point TransferDeadline(Clock::time_point start, std::size_t bytes) const;
  ssize_t Receive(char* ptr, std::size_t size, Clock::time_point deadline);

  const int fd_;
  const int stopFd_;
  const ConnectionLimits limits_;
  RequestHeadGuard guard_;
  std::string peerAddress_;
  int peerPort_ = 0;
  std::string localAddress_;
  int localPort_ = 0;

  std::string buffer_;
  std::size_t bufferStart_ = 0;
  std::size_t bufferEnd_ = 0;

  bool inHead_ = false;
  bool readFailed_ = false;
  bool writeFailed_ = false;
  bool stopping_ = false;
  bool closeAfterReply_ = false;
  Clock::time_point stopDeadline_ = Clock::time_point::max();
  Clock::time_point requestStart_;
  bool replyStarted_ = false;
  Clock::time_point replyStart_;
  std::size_t replyBytes_ = 0;
};

}  // namespace kestrava::service
