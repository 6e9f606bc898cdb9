#include "net/http_client.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "net/connection_input.h"
#include "net/connection_socket.h"
#include "net/http_request.h"
#include "net/http_response.h"
#include "net/net_errors.h"
#include "net/socket_error_codes.h"
#include "net/url_parts.h"

namespace kestrava::net {

namespace {

// The read limit on the body of an error response.
constexpr int kErrorBodyReadTimeoutMs = 2000;

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool IsRedirect(const HttpResponse& response) {
  return (response.code >= 300 && response.code <= 399 && response.code != 304) ||
         !response.location.empty();
}

}  // namespace

class HttpClient::Impl {
 public:
  Impl(Config config, EventPump* pump) : config_(std::move(config)), pump_(pump) {
    request_.accept = config_.accept;
    request_.userAgent = config_.userAgent;
  }

  std::string Call(const std::string& method, const std::string& url, const std::string* body) {
    // An event dispatched inside this call's wait may try to use the same
    // client; closing or replacing the connection under the waiting call
    // would pull its socket away, so such a call is refused.
    if (busy_) throw NetError("The HTTP client is busy with another request");
    BusyScope busy(*this);
    const HttpVersion version = body != nullptr ? HttpVersion::kHttp10 : config_.protocolVersion;
    // Every POST goes out on a new connection.
    if (body != nullptr) CloseConnection();
    Prepare(method, url, body, version);
    try {
      EnsureConnection(version);
      std::string result = Exchange(body, version);
      AfterCall(version);
      return result;
    } catch (const HttpError&) {
      // The whole error response was read; the connection may serve again.
      AfterCall(version);
      throw;
    } catch (...) {
      // Anything else may have left a response half read on the connection,
      // and the next call would take its rest as its own answer.
      CloseConnection();
      throw;
    }
  }

  void SetContentType(const std::string& contentType) { request_.contentType = contentType; }

  // Disconnect: inside a call (from a nested event) the close waits until
  // that call has ended.
  void Disconnect() {
    if (busy_) {
      disconnect_after_call_ = true;
    } else {
      CloseConnection();
    }
  }

  void CloseConnection() {
    input_.reset();
    connection_.reset();
  }

 private:
  void Prepare(const std::string& method, const std::string& url, const std::string* body,
               HttpVersion version) {
    UrlParts parts = SplitUrl(url);
    if (parts.host.empty()) parts.host = host_;
    if (parts.host.empty()) RaiseSocketError(kWsaHostNotFound);
    if (!SameText(parts.host, host_) || parts.port != port_) {
      CloseConnection();
      host_ = parts.host;
      port_ = parts.port;
    }
    request_.method = method;
    request_.target = parts.Target();
    request_.contentLength = body != nullptr ? static_cast<std::int64_t>(body->size()) : -1;
    request_.host = parts.port == 80 ? parts.host : parts.host + ":" + std::to_string(parts.port);
    if (version == HttpVersion::kHttp10 && request_.connection.empty()) {
      request_.connection = "keep-alive";
    }
  }

  void EnsureConnection(HttpVersion version) {
    if (connection_ && !KeepAlive(version)) CloseConnection();
    // Bytes beyond the last response, already received or still arriving,
    // would be read as the answer to this request.
    if (connection_ && (input_->Buffered() > 0 || !connection_->Probe())) CloseConnection();
    if (!connection_) {
      connection_ = SocketConnection::Open(host_, port_, config_.connectTimeoutMs, pump_);
      input_ = std::make_unique<ConnectionInput>(*connection_, config_.recvBufferSize,
                                                 config_.readTimeoutMs);
    }
  }

  std::string Exchange(const std::string* body, HttpVersion version) {
    response_ = HttpResponse{};
    const std::string head = BuildRequestHead(request_, version);
    connection_->Send(head, head.size(), config_.readTimeoutMs);
    if (body != nullptr) connection_->Send(*body, config_.sendBufferSize, config_.readTimeoutMs);

    const ResponseLimits limits = LimitsOf(config_);
    response_ = ReadResponseHead(*input_, limits);
    if (IsRedirect(response_) || response_.code < 200 || response_.code > 299) {
      input_->SetReadTimeout(kErrorBodyReadTimeoutMs);
      std::string errorText = ReadResponseBody(*input_, response_, limits);
      input_->SetReadTimeout(config_.readTimeoutMs);
      throw HttpError(response_.code, response_.statusLine, std::move(errorText));
    }
    if (response_.headCut) throw NetError("Undefined situation");
    return ReadResponseBody(*input_, response_, limits);
  }

  // After every call, also a failed one: the connection stays only when it
  // is still open and the last response allows keeping it.
  void AfterCall(HttpVersion version) {
    if (connection_ && !KeepAlive(version)) CloseConnection();
  }

  bool KeepAlive(HttpVersion version) const {
    return connection_ && connection_->IsOpen() && !connection_->PeerGone() &&
           !input_->PeerClosed() && ResponseAllowsKeepAlive(response_, version);
  }

  class BusyScope {
   public:
    explicit BusyScope(Impl& impl) : impl_(impl) { impl_.busy_ = true; }
    ~BusyScope() {
      impl_.busy_ = false;
      if (std::exchange(impl_.disconnect_after_call_, false)) impl_.CloseConnection();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    Impl& impl_;
  };

  bool busy_ = false;
  bool disconnect_after_call_ = false;
  Config config_;
  EventPump* pump_;
  HttpRequestRecord request_;
  HttpResponse response_;
  std::string host_;
  std::uint16_t port_ = 0;
  std::unique_ptr<SocketConnection> connection_;
  std::unique_ptr<ConnectionInput> input_;
};

HttpClient::HttpClient(Config config, EventPump* pump)
    : impl_(std::make_unique<Impl>(std::move(config), pump)) {}
HttpClient::~HttpClient() = default;

std::string HttpClient::Get(const std::string& url) {
  return impl_->Call("GET", url, nullptr);
}

std::string HttpClient::Post(const std::string& url, const std::string& body,
                             const std::string& contentType) {
  impl_->SetContentType(contentType);
  return impl_->Call("POST", url, &body);
}

void HttpClient::Disconnect() {
  impl_->Disconnect();
}

HttpClient::Config MainWindowClientConfig() {
  HttpClient::Config config;
  config.recvBufferSize = 8192;
  config.userAgent = "Mozilla/3.0 (compatible; Kestrava Library)";
  return config;
}

HttpClient::Config GameListClientConfig() {
  HttpClient::Config config;
  config.recvBufferSize = 32768;
  config.userAgent = "Mozilla/3.0 (compatible; Indy Library)";
  return config;
}

}  // namespace kestrava::net
