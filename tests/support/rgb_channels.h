#pragma once

// Colours compared as plain numbers, so a failing check prints the three
// channels rather than raw bytes.

#include <array>

#include "capture/bitmap.h"

namespace kestrava::testsupport {

using Channels = std::array<int, 3>;

inline Channels ChannelsOf(Rgb c) {
  return {c.red, c.green, c.blue};
}

}  // namespace kestrava::testsupport
