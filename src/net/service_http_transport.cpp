// The exchanges over the real HTTP client. Kept apart from service_client.cpp
// so that code using only HttpTransport does not pull in the client.

#include <memory>

#include "net/http_client.h"
#include "net/service_client.h"
#include "net/service_host.h"

namespace kestrava::net {

std::string HttpClientTransport::Get(const std::string& url) {
  return client_.Get(url);
}

std::string HttpClientTransport::Post(const std::string& url, const std::string& body,
                                      const std::string& contentType) {
  return client_.Post(url, body, contentType);
}

void HttpClientTransport::Disconnect() {
  client_.Disconnect();
}

ServiceClient::ServiceClient(HttpClient& client)
    : ownedTransport_(std::make_unique<HttpClientTransport>(client)),
      transport_(*ownedTransport_),
      baseUrl_(ServiceBaseUrl()) {}

std::string RequestGameList(HttpClient& client) {
  HttpClientTransport transport(client);
  return RequestGameList(transport);
}

}  // namespace kestrava::net
