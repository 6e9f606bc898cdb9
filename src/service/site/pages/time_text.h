#pragma once

// Times on pages. Milliseconds since the Unix epoch; shown in UTC, since the
// service cannot know its viewers' time zones.

#include <cstdint>
#include <string>

namespace kestrava::service {

// "2024-05-01 12:00:00 UTC"
std::string UtcText(std::int64_t ms);
// "2024-05-01T12:00:00Z", for datetime attributes and JSON.
std::string IsoUtc(std::int64_t ms);
// "just now", "12 s ago", "3 min ago", "2 h ago", "4 days ago".
std::string AgeText(std::int64_t thenMs, std::int64_t nowMs);

}  // namespace kestrava::service
