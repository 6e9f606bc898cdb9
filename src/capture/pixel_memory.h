#pragma once

// Where a bitmap keeps its pixels. A bitmap takes the heap unless it was
// given an allocator: the window system can hand out memory that it writes
// the screen's pixels into itself, so that a grabbed frame needs no copy.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kestrava {

class PixelMemory {
 public:
  virtual ~PixelMemory() = default;
  virtual std::uint8_t* Data() = 0;
};

// Makes memory of at least `bytes` bytes, or returns null when it cannot
// (the bitmap then takes the heap).
using PixelAllocator = std::function<std::unique_ptr<PixelMemory>(std::size_t bytes)>;

}  // namespace kestrava
