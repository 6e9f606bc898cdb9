#pragma once

// The HTTP server: cpp-httplib's parsing and replies, with our own handling
// of each connection (ConnectionStream's time limits and head caps, waiting
// idle connections without polling, a clean stop) and our own worker pool.
// Handlers are installed by Routes through the library's API.

#include <atomic>
#include <cstddef>
#include <string>

#include <httplib.h>

#include "service/web/connection_stream.h"

namespace kestrava::service {

struct ServerOptions {
  // At least the number of connections expected at once: a keep-alive
  // connection holds its thread while it is open.
  std::size_t threads = 512;
  std::size_t maxRequestsPerConnection = 10000;
  ConnectionLimits connection;
};

class WebServer final : public httplib::Server {
 public:
  explicit WebServer(const ServerOptions& options);
  ~WebServer() override;

  // Binds host:port (port 0: a free port) and returns the port bound.
  // Throws std::runtime_error with the reason.
  int Bind(const std::string& host, int port);
  // Serves until Stop(); false when accepting failed for another reason.
  bool Run();
  // From any thread, also before Run: stops accepting, closes idle
  // connections and lets requests in flight finish within the stop grace;
  // Run then returns once every connection has ended.
  void Stop();

  // The connection the calling thread serves, for handlers that read a body
  // themselves; nullptr outside a handler.
  static ConnectionStream* CurrentConnection();

 private:
  bool process_and_close_socket(socket_t sock) override;

  const ServerOptions options_;
  int stopPipe_[2] = {-1, -1};
  std::atomic<bool> stopped_{false};
};

}  // namespace kestrava::service
