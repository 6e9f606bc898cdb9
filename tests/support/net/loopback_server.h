#pragma once

// A scripted HTTP peer on 127.0.0.1 for tests of network clients. Each
// accepted connection plays one script: for every exchange it reads one
// request (head, and a body by Content-Length), records its bytes, then sends
// the scripted reply pieces, each after its delay or when the test opens the
// gate, and afterwards keeps or closes the connection. Connections beyond the
// scripts are accepted and closed at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrava::test {

struct ReplyPiece {
  std::string bytes;
  // Waited before the piece is sent.
  std::chrono::milliseconds delay{0};
  // Also wait until OpenGate() is called (or the server stops).
  bool gated = false;
};

struct Exchange {
  enum class Read {
    kRequest,  // the whole request, head and Content-Length body
    kHead,     // the head only: the body is left unread in the socket
    kNothing,  // reply at once
  };
  enum class After {
    kKeep,   // the connection serves the next exchange; after the last one
             // the server waits for the client to close it
    kClose,  // shut down and close (a reset when request bytes were left unread)
    kStall,  // keep the connection open without reading until the server stops
  };
  std::vector<ReplyPiece> reply;
  After after = After::kKeep;
  Read read = Read::kRequest;
};

using ConnectionScript = std::vector<Exchange>;

// The usual exchange: one reply sent at once, then keep or close.
Exchange Reply(std::string bytes, Exchange::After after = Exchange::After::kKeep);

class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<ConnectionScript> scripts);
  // Stops the server: wakes every wait, closes every socket, joins the thread.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t Port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string HostPort() const;
  // "http://127.0.0.1:<port>" + path
  std::string Url(const std::string& path) const;

  // The requests received, one list per accepted connection, in order. A
  // request cut off by the client's close is recorded as far as it came.
  std::vector<std::vector<std::string>> Requests() const;
  // Every request of every connection, in order.
  std::vector<std::string> AllRequests() const;
  int AcceptedConnections() const;

  // Lets gated reply pieces go.
  void OpenGate();
  // Blocks until count exchanges have ended (reply sent and after-action
  // done), or timeout; false on timeout.
  bool WaitForExchanges(int count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // Blocks until every scripted connection has been served and closed.
  bool WaitUntilDone(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void Run();
  void Serve(int fd, const ConnectionScript& script, std::size_t connectionIndex);
  // Waits for fd to become readable or for the stop; false on stop or
  // timeout (-1: none).
  bool WaitReadable(int fd, int timeoutMs) const;
  // Sleeps for delay, or until the gate opens, or until the stop; false on stop.
  bool Pause(std::chrono::milliseconds delay, bool gated);
  void Record(std::size_t connectionIndex, std::string request);

  std::vector<ConnectionScript> scripts_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool gate_open_ = false;
  int exchanges_done_ = 0;
  int accepted_ = 0;
  std::size_t served_ = 0;
  std::vector<std::vector<std::string>> requests_;
  std::thread thread_;
};

// A port on 127.0.0.1 where a connect never completes: the listener has a
// backlog of 0 and its queue is already full, so the kernel drops new SYNs.
class UnansweredListener {
 public:
  UnansweredListener();
  ~UnansweredListener();
  UnansweredListener(const UnansweredListener&) = delete;
  UnansweredListener& operator=(const UnansweredListener&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens, so a connect is refused.
std::uint16_t UnusedPort();

}  // namespace kestrava::test
