#pragma once

// Pieces shared by the cycle's source files and nobody else.

namespace kestrava::cycle_detail {

// Picture numbers run 1 to this; after the last upload of a round the
// account is checked.
inline constexpr int kPicturesPerCheck = 5;

// Thrown after View::ExitProcess returned (only a test's view does): it
// unwinds whatever ran the upgrade exit, and Dispatch drops it silently.
struct ProcessEnded {};

// Holds a flag up for one scope, also when an exception leaves it.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
};

}  // namespace kestrava::cycle_detail
