#pragma once

// Reading a response: the head with its status line and headers, and the
// body by Content-Length, chunked transfer coding, or up to the peer's close.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/connection_input.h"
#include "net/http_client.h"

namespace kestrava::net {

struct HttpResponse {
  std::string statusLine;               // as received, without its line end
  int code = -1;                        // -1 when the status word is not a number
  std::vector<std::string> rawHeaders;  // in arrival order
  std::int64_t contentLength = -1;      // -1 when absent or not a number
  std::string connection;
  std::string proxyConnection;
  std::string location;
  std::string transferEncoding;
  // The peer closed the connection before the empty line that ends the head.
  bool headCut = false;

  // The trimmed value of the first header with this name (any letter case),
  // continuation lines joined with one blank; empty when absent.
  std::string Header(const std::string& name) const;
};

struct ResponseLimits {
  std::size_t maxLineLength = 16384;
  std::size_t maxHeadSize = 256 * 1024;
  std::size_t maxBodySize = 16 * 1024 * 1024;
};

ResponseLimits LimitsOf(const HttpClient::Config& config);

// The status code of a status line: the word after the first blank-separated
// word, as a decimal number; -1 when it is not one.
int ParseStatusCode(const std::string& statusLine);

// Reads the head of the final response, skipping interim 100 responses.
// Raises ConnectionClosed when the peer closes before a whole status
// line has come; a close among the header lines ends the head (headCut).
HttpResponse ReadResponseHead(ConnectionInput& input, const ResponseLimits& limits);

// Reads the body that follows the head (nothing for 204 or a Content-Length
// of 0). A body cut short of its Content-Length by the peer's close is
// returned as far as it came; a chunked body cut before its last chunk raises
// ConnectionClosed.
std::string ReadResponseBody(ConnectionInput& input, const HttpResponse& response,
                             const ResponseLimits& limits);

// Whether the connection may carry the next request after this response, as
// far as the response's own words go: a 1.1 request keeps it unless
// Connection or Proxy-Connection says "close"; a 1.0 request keeps it only
// when one of them says "keep-alive".
bool ResponseAllowsKeepAlive(const HttpResponse& response, HttpVersion requestVersion);

}  // namespace kestrava::net
