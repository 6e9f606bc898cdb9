#pragma once

// The small blocking HTTP client of the main window and the game
// list dialog. A call sends one request and returns the response body byte
// for byte, or raises one of the exceptions of net/net_errors.h. While it
// waits, it keeps the windows alive through the event pump it was given
// (net/event_pump.h).
// A client is not re-entrant: a second call on the same client while one is
// in progress (from an event dispatched inside its wait) fails with a
// NetError, and a Disconnect then closes the connection only when the
// running call has ended.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kestrava::net {

class EventPump;

enum class HttpVersion { kHttp10, kHttp11 };

class HttpClient {
 public:
  struct Config {
    // Version of a GET's request line; a POST always goes out as 1.0.
    HttpVersion protocolVersion = HttpVersion::kHttp11;
    // Longest wait for response data, in ms; 0 waits for ever. Both of the
    // program's clients give up after a minute of silence.
    int readTimeoutMs = 60000;
    // Longest wait for a connection, in ms; 0 means 120000.
    int connectTimeoutMs = 0;
    // Largest piece taken from the socket in one receive.
    std::size_t recvBufferSize = 32768;
    // Largest piece of a request body handed to the socket in one send.
    std::size_t sendBufferSize = 32768;
    // Longest status, header or chunk-size line accepted.
    std::size_t maxLineLength = 16384;
    std::string accept = "text/html, */*";
    std::string userAgent;
    // A response head (all its lines, interim responses included) or body
    // beyond these sizes fails with "Response too large".
    std::size_t maxHeadSize = 256 * 1024;
    std::size_t maxBodySize = 16 * 1024 * 1024;
  };

  // The waits of every call run the steps of `pump`, which must outlive the
  // client; without one (null) they dispatch nothing.
  explicit HttpClient(Config config, EventPump* pump = nullptr);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  std::string Get(const std::string& url);
  // Stores contentType as the request's Content-Type, which is then sent with
  // every later request of this client, and POSTs body on a new connection.
  std::string Post(const std::string& url, const std::string& body, const std::string& contentType);
  // Closes the connection if one is open; harmless when none is.
  void Disconnect();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The main window's client: user agent "Mozilla/3.0 (compatible; Kestrava
// Library)", 8192-byte receives.
HttpClient::Config MainWindowClientConfig();
// The game list dialog's client: user agent "Mozilla/3.0 (compatible; Indy
// Library)", 32768-byte receives.
HttpClient::Config GameListClientConfig();

}  // namespace kestrava::net
