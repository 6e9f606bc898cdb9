#pragma once

// The request record of a client and the bytes of a request head.

#include <cstdint>
#include <string>

#include "net/http_client.h"

namespace kestrava::net {

// Values persist from call to call until something overwrites them: once a
// POST set Content-Type and a 1.0 request set Connection, every later request
// of the client carries both.
struct HttpRequestRecord {
  std::string method;
  std::string target;
  std::string host;        // Host header: the host, and ":port" unless 80
  std::string connection;  // "keep-alive" from the first 1.0 request on
  std::string contentType;
  std::int64_t contentLength = -1;  // -1: no Content-Length header
  std::string accept;
  std::string userAgent;
};

// Request line, the non-empty headers in the order Connection, Content-Type,
// Content-Length, Host, Accept, User-Agent, and the empty line, all ending in
// CR LF.
std::string BuildRequestHead(const HttpRequestRecord& request, HttpVersion version);

// A header line longer than 1024 characters folded at blanks into
// continuation lines that begin with the blank; the pieces are joined with
// CR LF (without a final one). A line without a blank to fold at stays whole.
std::string FoldHeaderLine(const std::string& line);

}  // namespace kestrava::net
