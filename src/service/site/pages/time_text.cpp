/*
 * Turns millisecond timestamps into UTC text for pages and JSON, and a difference of two
 * timestamps into a coarse age.
 */
#include "service/site/pages/time_text.h"

#include <ctime>

namespace kestrava::service {
namespace {

std::string Format(std::int64_t ms, const char* pattern) {
  // Integer division drops the milliseconds, so 1714564800999 ms shows the same second as
  // 1714564800000.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  // strftime returns 0 when the text would not fit in 64 bytes, which gives an empty string; both
  // patterns need about two dozen.
  const std::size_t length = std::strftime(text, sizeof text, pattern, &utc);
  return std::string(text, length);
}

}  // namespace

std::string UtcText(std::int64_t ms) {
  return Format(ms, "%Y-%m-%d %H:%M:%S UTC");
}

std::string IsoUtc(std::int64_t ms) {
  return Format(ms, "%Y-%m-%dT%H:%M:%SZ");
}

std::string AgeText(std::int64_t thenMs, std::int64_t nowMs) {
  // Each step uses whole units: 90000 ms gives "90 s ago", 7200 s gives "2 h ago", 172800 s gives
  // "2 days ago". A then later than now gives a negative count and so "just now".
  const std::int64_t seconds = (nowMs - thenMs) / 1000;
  if (seconds < 5) return "just now";
  if (seconds < 120) return std::to_string(seconds) + " s ago";
  if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " min ago";
  if (seconds < 2 * 86400) return std::to_string(seconds / 3600) + " h ago";
  return std::to_string(seconds / 86400) + " days ago";
}

}  // namespace kestrava::service
