#include "capture/frame_limits.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <string>

#include <jpeglib.h>

namespace kestrava {

static_assert(kMaxFrameSide == JPEG_MAX_DIMENSION, "the frame's side is the encoder's limit");

FrameTooLargeError::FrameTooLargeError(std::int64_t width, std::int64_t height)
    : std::runtime_error("The game window is too large to capture: its picture would be " +
                         std::to_string(width) + " x " + std::to_string(height) +
                         " pixels, and a picture can be at most " + std::to_string(kMaxFrameSide) +
                         " pixels wide or high and " + std::to_string(kMaxFramePixels) +
                         " pixels in all"),
      width_(width),
      height_(height) {}

void CheckFrameSize(std::int64_t width, std::int64_t height) {
  // The product is formed only once both sides are within kMaxFrameSide,
  // so it cannot overflow.
  if (width > kMaxFrameSide || height > kMaxFrameSide || width * height > kMaxFramePixels) {
    throw FrameTooLargeError(width, height);
  }
}

}  // namespace kestrava
