#pragma once

// Helpers shared by the HTTP client's tests: an event pump that counts its
// steps, and a way to look at the exception a call raised.

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "net/event_pump.h"
#include "net/http_client.h"

namespace kestrava::net {

// Counts steps and their times; onStep runs inside each step (with its
// number, from 1), as a window event would.
class CountingPump : public EventPump {
 public:
  void Step() override {
    times.push_back(std::chrono::steady_clock::now());
    if (onStep) onStep(static_cast<int>(times.size()));
  }
  bool Aborted() const override { return abortAfter > 0 && Steps() >= abortAfter; }
  int Steps() const { return static_cast<int>(times.size()); }

  std::vector<std::chrono::steady_clock::time_point> times;
  std::function<void(int)> onStep;
  int abortAfter = 0;  // 0: never
};

// Runs call and returns the exception it raised (null when it returned).
inline std::exception_ptr FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The message of a std::exception, or a note that there was none.
inline std::string MessageOf(const std::exception_ptr& failure) {
  if (!failure) return "(no exception)";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "(not a std::exception)";
  }
}

// The exception as type E, or null when it is not one.
template <class E>
const E* As(const std::exception_ptr& failure) {
  if (!failure) return nullptr;
  try {
    std::rethrow_exception(failure);
  } catch (const E& e) {
    return &e;  // the object lives as long as the caller's exception_ptr
  } catch (...) {
    return nullptr;
  }
}

// A client configuration for tests: short limits so a fault shows as a
// failure within seconds rather than a hang.
inline HttpClient::Config TestConfig(HttpClient::Config config = MainWindowClientConfig()) {
  config.readTimeoutMs = 3000;
  config.connectTimeoutMs = 3000;
  return config;
}

}  // namespace kestrava::net
