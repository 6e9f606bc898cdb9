#pragma once

// The service's exchanges as the program makes them: the login (also the
// account check), the picture upload and the game list download.

#include <memory>
#include <string>

#include "net/service.h"

namespace kestrava::net {

class HttpClient;

// The three calls of an HTTP client that the exchanges need. HttpClient is
// reached through HttpClientTransport; tests put a fake in its place.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  virtual std::string Get(const std::string& url) = 0;
  virtual std::string Post(const std::string& url, const std::string& body,
                           const std::string& contentType) = 0;
  virtual void Disconnect() = 0;
};

// HttpTransport over a real client, which stays the caller's.
class HttpClientTransport : public HttpTransport {
 public:
  explicit HttpClientTransport(HttpClient& client) : client_(client) {}
  std::string Get(const std::string& url) override;
  std::string Post(const std::string& url, const std::string& body,
                   const std::string& contentType) override;
  void Disconnect() override;

 private:
  HttpClient& client_;
};

// The main window's side of the service. Network and HTTP errors pass through
// unchanged, as does the failure to write "log.txt".
class ServiceClient : public Service {
 public:
  // Addresses are built on baseUrl ("http://" + host).
  ServiceClient(HttpTransport& transport, std::string baseUrl);
  // Over the main window's HTTP client, on the configured service host.
  explicit ServiceClient(HttpClient& client);

  // GET of "/camlogin.php?resu=" + user + "&ssap=" + password + "&ver=" +
  // version, each value percent-encoded; returns the reply body unchanged.
  std::string Login(const std::string& user, const std::string& password,
                    const std::string& version) override;
  void Disconnect() override;
  // POSTs the picture with its fields to "/users/upload.php", writes the reply
  // to "log.txt" in the current directory and returns it.
  std::string UploadCapture(const UploadRequest& request) override;
  std::string HomePage() const override;

 private:
  std::unique_ptr<HttpTransport> ownedTransport_;
  HttpTransport& transport_;
  std::string baseUrl_;
};

// GET of "/gamelist.html" on the configured service host; the reply body
// unchanged.
std::string RequestGameList(HttpTransport& transport);
std::string RequestGameList(HttpClient& client);

}  // namespace kestrava::net
