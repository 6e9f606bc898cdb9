#pragma once

// The service's log: one line per request on standard error,
//   2024-05-01T12:00:00.123Z 127.0.0.1 GET /cam/bob.jpg 200 102400 0.4ms
// with the time (UTC), the client, the method, the path, the status, the
// bytes of the reply's body and the milliseconds from the request's first
// byte to the reply's end. The path never holds the query: the login
// request carries the password there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava::service {

struct RequestLogEntry {
  std::int64_t unixMs = 0;
  std::string_view client;
  std::string_view method;
  std::string_view path;
  int status = 0;
  std::size_t bytes = 0;
  double milliseconds = 0;
};

// The line, newline included. Bytes of the method and path outside printable
// ASCII, blanks and "%" are written as %XX, so that a request cannot forge
// log lines; an empty field shows as "-".
std::string RequestLogLine(const RequestLogEntry& entry);

// Writes the line with one write(2), so lines of concurrent requests do not mix.
void WriteLogLine(std::string_view line);

}  // namespace kestrava::service
