#pragma once

// One TCP connection of a client: opened with a non-blocking connect polled
// under the responsiveness rule, written with blocking-style sends that never
// raise SIGPIPE, read through waits that keep the windows alive.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/connection_input.h"

namespace kestrava::net {

class EventPump;

inline constexpr int kDefaultConnectWaitMs = 120000;

class SocketConnection : public ByteSource {
 public:
  // Creates a socket bound to any local address, resolves host and connects,
  // waiting at most connectTimeoutMs (0: 120000 ms). Raises
  // SocketUnavailable, SocketError (binding, resolving), ConnectTimeout
  // or ConnectError. The waits of the connect and of every later receive
  // run the steps of `pump` (none when null), which must outlive the
  // connection.
  static std::unique_ptr<SocketConnection> Open(const std::string& host, std::uint16_t port,
                                                int connectTimeoutMs, EventPump* pump);
  ~SocketConnection() override;
  SocketConnection(const SocketConnection&) = delete;
  SocketConnection& operator=(const SocketConnection&) = delete;

  std::size_t Receive(char* dest, std::size_t max, int limitMs, bool bytesWaiting) override;

  // Hands data to the socket in pieces of at most pieceSize bytes, each send
  // waiting until the socket took the bytes, without pumping. stallLimitMs
  // (0: none) bounds a wait in which the peer takes nothing: the connection
  // is then closed and SocketError 10060 raised. A peer that reset or
  // closed closes the connection before SocketError is raised.
  void Send(std::string_view data, std::size_t pieceSize, int stallLimitMs);

  // The 1 ms look before reuse: false when the connection cannot carry a new
  // request (the peer closed, reset, or sent bytes nobody asked for).
  bool Probe();

  // Shuts the sending side down, then closes; harmless when already closed.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The peer closed or reset; the connection cannot be kept.
  bool PeerGone() const { return peer_gone_; }

 private:
  SocketConnection(int fd, EventPump* pump) : fd_(fd), pump_(pump) {}

  int fd_;
  EventPump* pump_;
  bool peer_gone_ = false;
};

}  // namespace kestrava::net
