#include "service/web/web_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "service/web/worker_pool.h"

namespace kestrava::service {
namespace {

// The library calls handlers with only the request and the reply; a handler
// that reads a body itself finds its connection here. Set for the time one
// worker thread serves one connection.
thread_local ConnectionStream* currentConnection = nullptr;

class CurrentConnectionScope {
 public:
  explicit CurrentConnectionScope(ConnectionStream& connection) { currentConnection = &connection; }
  ~CurrentConnectionScope() { currentConnection = nullptr; }
  CurrentConnectionScope(const CurrentConnectionScope&) = delete;
  CurrentConnectionScope& operator=(const CurrentConnectionScope&) = delete;
};

// The listening socket's queue of connections not yet accepted; the
// library asks for 5, too few when hundreds of clients connect at once.
constexpr int kListenBacklog = 1024;

}  // namespace

WebServer::WebServer(const ServerOptions& options) : options_(options) {
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  new_task_queue = [threads = options_.threads] { return new WorkerPool(threads); };
  // SO_REUSEADDR lets a restarted service bind at once; unlike the
  // library's default SO_REUSEPORT, it does not let a second service share
  // the port unnoticed.
  set_socket_options([](socket_t sock) {
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  // Shown to clients in the Keep-Alive header; the values that apply are
  // those of process_and_close_socket below.
  set_keep_alive_max_count(options_.maxRequestsPerConnection);
  set_keep_alive_timeout(
      std::chrono::duration_cast<std::chrono::seconds>(options_.connection.idleTimeout).count());
}

WebServer::~WebServer() {
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

int WebServer::Bind(const std::string& host, int port) {
  errno = 0;
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "no such address";
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                             reason);
  }
  // Listening again on a listening socket only changes its backlog.
  ::listen(svr_sock_, kListenBacklog);
  return bound;
}

bool WebServer::Run() {
  if (stopped_) return true;
  return listen_after_bind() || stopped_;
}

void WebServer::Stop() {
  if (stopped_.exchange(true)) return;
  // The pipe is never drained: once written, it wakes every wait from now on.
  [[maybe_unused]] const ssize_t ignored = ::write(stopPipe_[1], "x", 1);
  // What the library's stop() does, but also before the accept loop runs:
  // the loop ends as soon as it finds no listening socket.
  const socket_t listener = svr_sock_.exchange(INVALID_SOCKET);
  if (listener != INVALID_SOCKET) {
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
  }
}

ConnectionStream* WebServer::CurrentConnection() {
  return currentConnection;
}

bool WebServer::process_and_close_socket(socket_t sock) {
  try {
    ConnectionStream connection(sock, stopPipe_[0], options_.connection);
    CurrentConnectionScope current(connection);
    for (std::size_t served = 0; served < options_.maxRequestsPerConnection; ++served) {
      const auto wait =
          served == 0 ? options_.connection.requestTimeout : options_.connection.idleTimeout;
      if (!connection.WaitForRequest(wait)) break;
      connection.BeginRequest();
      const bool last = served + 1 == options_.maxRequestsPerConnection || connection.Stopping();
      bool clientCloses = false;
      const bool replied = process_request(connection, last, clientCloses, nullptr);
      if (connection.ClosesAfterReply()) {
        connection.Linger();
        break;
      }
      if (!replied || clientCloses || last || connection.ReadFailed() || connection.Stopping()) {
        break;
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrava-service: connection ended: %s\n", error.what());
  }
  ::close(sock);
  return true;
}

}  // namespace kestrava::service
