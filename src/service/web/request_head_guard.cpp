/*
 * Counts a head's bytes and lines, and tracks whether the current line begins with "range:" in any
 * case, so that only that header's line length is capped.
 */
#include "service/web/request_head_guard.h"

#include <cctype>
#include <string_view>

namespace kestrava::service {
namespace {

constexpr std::string_view kRangeName = "range:";

}  // namespace

void RequestHeadGuard::Reset() {
  bytes_ = 0;
  lines_ = 0;
  lineBytes_ = 0;
  rangeLine_ = false;
}

bool RequestHeadGuard::Accept(char byte) {
  if (++bytes_ > limits_.maxBytes) return false;
  if (byte == '\n') {
    lineBytes_ = 0;
    rangeLine_ = false;
    return ++lines_ <= limits_.maxLines;
  }
  if (lineBytes_ < kRangeName.size()) {
    // Still reading the start of the line: is it a Range header?
    const bool matches = std::tolower(static_cast<unsigned char>(byte)) == kRangeName[lineBytes_] &&
                         (lineBytes_ == 0 || rangeLine_);
    rangeLine_ = matches;
  }
  ++lineBytes_;
  // With a 200-byte cap, "Range: bytes=..." is marked after six bytes and fails at its 201st byte,
  // the newline not counted.
  return !(rangeLine_ && lineBytes_ >= kRangeName.size() && lineBytes_ > limits_.maxRangeLineBytes);
}

}  // namespace kestrava::service
