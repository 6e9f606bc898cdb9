#pragma once

// A byte source over bytes already in memory, for reading a recorded
// response without a socket. It hands the bytes out in pieces of at most
// pieceSize (and the reader's receive size), then reports the peer's close.

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "net/connection_input.h"

namespace kestrava::net {

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, std::size_t pieceSize = SIZE_MAX)
      : bytes_(std::move(bytes)), piece_(std::max<std::size_t>(pieceSize, 1)) {}

  std::size_t Receive(char* dest, std::size_t max, int, bool) override {
    const std::size_t count = std::min({max, piece_, bytes_.size() - offset_});
    std::memcpy(dest, bytes_.data() + offset_, count);
    offset_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t offset_ = 0;
};

}  // namespace kestrava::net
