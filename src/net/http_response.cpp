/*
 * Turns the bytes of a ConnectionInput into an HttpResponse and its body. ReadResponseHead reads
 * the status line and header lines, charging each to one HeadBudget, and skips interim 100 heads.
 * It then lifts the Content-Length, Connection, Proxy-Connection, Location and Transfer-Encoding
 * values out through Header. ReadResponseBody chooses how to read the body from those fields, and
 * ResponseAllowsKeepAlive judges the connection's reuse from the same fields. The number parsers
 * saturate at the largest 64-bit value, so a huge length still reaches the size checks instead of
 * wrapping.
 */
#include "net/http_response.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string_view>

#include "net/net_errors.h"

namespace kestrava::net {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Trims blanks and control characters, as the header values always were.
std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();

// A decimal number with an optional sign; values beyond the 64-bit range
// saturate (and then exceed any size limit). false when it is not a number.
bool ParseDecimal(std::string_view text, std::int64_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::int64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // Checked before multiplying so the result never overflows: a 20-digit number such as
    // 99999999999999999999 ends as kHuge.
    result = result > (kHuge - digit) / 10 ? kHuge : result * 10 + digit;
  }
  value = negative ? -result : result;
  return true;
}

// A chunk size: hexadecimal up to the first blank (or ";", where chunk
// extensions begin); a line that is not hexadecimal counts as 0.
std::int64_t ParseChunkSize(const std::string& line) {
  std::string_view text = line;
  const std::size_t end = text.find_first_of(" \t;");
  if (end != std::string_view::npos) text = text.substr(0, end);
  // An empty size, as in a line that is only ";ext", gives 0 and so reads as the last chunk.
  if (text.empty()) return 0;
  std::int64_t result = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return 0;
    }
    // Same overflow guard in base 16, so seventeen "F" digits saturate to kHuge.
    result = result > (kHuge - digit) / 16 ? kHuge : result * 16 + digit;
  }
  return result;
}

// Counts the bytes of a head against its limit.
class HeadBudget {
 public:
  explicit HeadBudget(std::size_t limit) : left_(limit) {}
  void Take(const std::string& line) {
    // Each line costs two bytes more than its text, for its line end; with a limit of 10, the
    // lines "abc" (5) and "defg" (6) together exceed it.
    const std::size_t size = line.size() + 2;
    if (size > left_) throw ResponseTooLarge();
    left_ -= size;
  }

 private:
  std::size_t left_;
};

void CheckBodySize(std::size_t have, std::int64_t more, std::size_t limit) {
  // Subtracting min(have, limit) keeps the unsigned difference from wrapping when have already
  // passed the limit. With a 16 MiB limit and 10 MiB held, a 7 MiB chunk exceeds the 6 MiB left
  // and throws.
  if (more < 0 || static_cast<std::uint64_t>(more) > limit - std::min(have, limit)) {
    throw ResponseTooLarge();
  }
}

std::string ReadChunkedBody(ConnectionInput& input, const ResponseLimits& limits) {
  std::string body;
  for (;;) {
    const auto sizeLine = input.ReadLine(limits.maxLineLength);
    if (!sizeLine) throw ConnectionClosed();
    const std::int64_t size = ParseChunkSize(*sizeLine);
    // A size of 0, or a line that is not hexadecimal, ends the data; only one more line is read
    // after the loop.
    if (size <= 0) break;
    CheckBodySize(body.size(), size, limits.maxBodySize);
    // Fewer bytes than the chunk size means the peer closed inside the chunk.
    if (input.ReadBytes(static_cast<std::size_t>(size), body) < static_cast<std::size_t>(size)) {
      throw ConnectionClosed();
    }
    // The line end after the chunk's data.
    if (!input.ReadLine(limits.maxLineLength)) throw ConnectionClosed();
  }
  // The line that ends the body; a peer that closes instead has still sent
  // the whole body.
  input.ReadLine(limits.maxLineLength);
  return body;
}

}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
  for (std::size_t i = 0; i < rawHeaders.size(); ++i) {
    const std::string& line = rawHeaders[i];
    // Empty lines, continuation lines (starting with a blank) and lines without a colon cannot
    // start a header.
    if (line.empty() || IsBlank(line[0])) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !SameText(Trim(line.substr(0, colon)), name)) continue;
    std::string value = Trim(std::string_view(line).substr(colon + 1));
    // Following lines that begin with a blank belong to this header: "X: a" then " b" gives "a b".
    for (std::size_t j = i + 1; j < rawHeaders.size(); ++j) {
      const std::string& next = rawHeaders[j];
      if (next.empty() || !IsBlank(next[0])) break;
      value += ' ';
      value += Trim(next);
    }
    return value;
  }
  return "";
}

ResponseLimits LimitsOf(const HttpClient::Config& config) {
  return ResponseLimits{config.maxLineLength, config.maxHeadSize, config.maxBodySize};
}

int ParseStatusCode(const std::string& statusLine) {
  std::string_view text = statusLine;
  // "HTTP/1.1 404 Not Found" gives rest "404 Not Found", word "404" and code 404. A line without a
  // blank, such as "HTTP/1.1", gives -1.
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return -1;
  const std::string rest = Trim(text.substr(blank + 1));
  const std::string word = rest.substr(0, rest.find(' '));
  std::int64_t code = 0;
  if (!ParseDecimal(word, code) || code < std::numeric_limits<int>::min() ||
      code > std::numeric_limits<int>::max()) {
    return -1;
  }
  return static_cast<int>(code);
}

HttpResponse ReadResponseHead(ConnectionInput& input, const ResponseLimits& limits) {
  // Made outside the loop, so interim 100 heads use up the same budget as the final head.
  HeadBudget budget(limits.maxHeadSize);
  for (;;) {
    HttpResponse response;
    auto status = input.ReadLine(limits.maxLineLength);
    if (!status) throw ConnectionClosed();
    budget.Take(*status);
    response.statusLine = std::move(*status);
    for (;;) {
      auto line = input.ReadLine(limits.maxLineLength);
      if (!line) {
        response.headCut = true;
        break;
      }
      budget.Take(*line);
      if (line->empty()) break;
      response.rawHeaders.push_back(std::move(*line));
    }
    response.code = ParseStatusCode(response.statusLine);
    // Only 100 is skipped; any other code, another 1xx included, is returned as the final head.
    if (response.code == 100) continue;

    std::int64_t length = -1;
    // An absent header yields "", which fails to parse and so becomes -1.
    if (!ParseDecimal(response.Header("Content-Length"), length)) length = -1;
    response.contentLength = length;
    response.connection = response.Header("Connection");
    response.proxyConnection = response.Header("Proxy-Connection");
    response.location = response.Header("Location");
    response.transferEncoding = response.Header("Transfer-Encoding");
    return response;
  }
}

std::string ReadResponseBody(ConnectionInput& input, const HttpResponse& response,
                             const ResponseLimits& limits) {
  std::string body;
  if (response.code == 204) return body;
  // Content-Length takes precedence over chunked coding. The count ReadBytes returns is not
  // checked, so a short body is returned as it came.
  if (response.contentLength > 0) {
    CheckBodySize(0, response.contentLength, limits.maxBodySize);
    input.ReadBytes(static_cast<std::size_t>(response.contentLength), body);
    return body;
  }
  // Matches "chunked" anywhere in the value, in this letter case only.
  if (response.transferEncoding.find("chunked") != std::string::npos) {
    return ReadChunkedBody(input, limits);
  }
  // A Content-Length of 0 without chunked coding gives the empty body. No length at all reads
  // until the peer closes, up to maxBodySize.
  if (response.contentLength < 0) input.ReadToClose(body, limits.maxBodySize);
  return body;
}

bool ResponseAllowsKeepAlive(const HttpResponse& response, HttpVersion requestVersion) {
  if (requestVersion == HttpVersion::kHttp11) {
    // On 1.1 an absent Connection header keeps the connection; the words are compared in any
    // letter case.
    return !SameText(response.connection, "close") && !SameText(response.proxyConnection, "close");
  }
  return SameText(response.connection, "keep-alive") ||
         SameText(response.proxyConnection, "keep-alive");
}

}  // namespace kestrava::net
