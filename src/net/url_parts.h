#pragma once

// Takes a request URL apart the way the client always has: nothing is
// decoded or encoded, so the request target carries the caller's bytes as
// they are (blanks, "&", "=", "%", bytes above 127).

#include <cstdint>
#include <string>

namespace kestrava::net {

struct UrlParts {
  std::string scheme;  // as written, "http" when the URL has none
  std::string host;    // as written; empty when the URL names none
  std::uint16_t port = 80;
  std::string path;      // "/" up to and including the last "/" before the query
  std::string document;  // between the path and the query
  std::string query;     // from its "?" (or "=") on, without the fragment

  // What the request line carries: path, document and query joined.
  std::string Target() const { return path + document + query; }
};

// Raises NotConnected for "https", UnknownProtocol for another
// scheme without a port, and NetError for a port that is not a number
// from 1 to 65535.
UrlParts SplitUrl(const std::string& url);

}  // namespace kestrava::net
