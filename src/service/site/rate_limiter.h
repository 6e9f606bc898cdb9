#pragma once

// Counts events per key (failed sign-ins of an account name or of a client
// address, sign-ups of an address) in a window that starts with the first
// event. After maxEvents in one window the key is blocked until the window
// ends: callers then refuse without doing the work, so that passwords cannot
// be guessed at loopback speed.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace kestrava::service {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    std::size_t maxEvents = 10;
    std::chrono::milliseconds window{std::chrono::minutes(1)};
  };

  explicit RateLimiter(Limits limits) : limits_(limits) {}

  bool IsBlocked(std::string_view key, Clock::time_point now) const;
  void Record(std::string_view key, Clock::time_point now);

 private:
  struct Window {
    Clock::time_point start;
    std::size_t events = 0;
  };
  bool Expired(const Window& window, Clock::time_point now) const;
  // Forgets ended windows once the table has grown, so that a stream of
  // made-up names cannot grow it without end.
  void Prune(Clock::time_point now);

  Limits limits_;
  mutable std::mutex mutex_;
  std::map<std::string, Window, std::less<>> windows_;
  std::size_t pruneAt_ = 4096;
};

}  // namespace kestrava::service
