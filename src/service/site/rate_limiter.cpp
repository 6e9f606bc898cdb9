/*
 * Keeps one counting window per key under a single mutex. Record starts or restarts windows, and
 * IsBlocked only reads them.
 */
#include "service/site/rate_limiter.h"

#include <algorithm>

namespace kestrava::service {

bool RateLimiter::Expired(const Window& window, Clock::time_point now) const {
  return now - window.start >= limits_.window;
}

bool RateLimiter::IsBlocked(std::string_view key, Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(key);
  // An expired window never blocks. With maxEvents 10 the key is blocked from the tenth Record
  // until the window's start plus the window length.
  return found != windows_.end() && !Expired(found->second, now) &&
         found->second.events >= limits_.maxEvents;
}

void RateLimiter::Record(std::string_view key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto found = windows_.find(key);
  if (found == windows_.end()) {
    // Pruning is only tried when a new key is about to be added, so a burst of new names pays for
    // it while existing keys never do.
    Prune(now);
    windows_.emplace(std::string(key), Window{now, 1});
    return;
  }
  Window& window = found->second;
  // An ended window restarts at now with no events, and the increment below makes the event count
  // 1.
  if (Expired(window, now)) window = Window{now, 0};
  ++window.events;
}

void RateLimiter::Prune(Clock::time_point now) {
  if (windows_.size() < pruneAt_) return;
  std::erase_if(windows_, [&](const auto& entry) { return Expired(entry.second, now); });
  // The next prune waits until the table doubles what survived, but never below 4096: 5000
  // survivors set the next prune at 10000 entries.
  pruneAt_ = std::max<std::size_t>(4096, windows_.size() * 2);
}

}  // namespace kestrava::service
