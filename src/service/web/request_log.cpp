/*
 * Formats one line per request and writes it to standard error.
 */
#include "service/web/request_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace kestrava::service {
namespace {

std::string Printable(std::string_view text) {
  if (text.empty()) return "-";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Spaces, control bytes, bytes from 0x7f up and "%" itself become %XX, so "a b%" reads
    // "a%20b%25" and an escape is never ambiguous.
    if (byte <= 0x20 || byte >= 0x7f || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string RequestLogLine(const RequestLogEntry& entry) {
  // Seconds and milliseconds are printed apart: a unixMs ending in 123 prints ".123Z" after the
  // UTC time.
  const std::time_t seconds = static_cast<std::time_t>(entry.unixMs / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char time[40];
  const std::size_t length = std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%S", &utc);
  char tail[96];
  std::snprintf(tail, sizeof tail, " %d %zu %.1fms\n", entry.status, entry.bytes,
                entry.milliseconds);
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ ", static_cast<int>(entry.unixMs % 1000));
  std::string line(time, length);
  line += millis;
  line += entry.client.empty() ? "-" : std::string(entry.client);
  line += ' ';
  line += Printable(entry.method);
  line += ' ';
  line += Printable(entry.path);
  line += tail;
  return line;
}

void WriteLogLine(std::string_view line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t written = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    // A short write is continued where it stopped, and an interrupted one is retried.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere to log: the service goes on
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace kestrava::service
