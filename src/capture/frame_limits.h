#pragma once

// The largest frame a grab makes. The size comes from the window system,
// which reports whatever a window claims (up to 65535 x 65535 on X11), and a
// frame is held several times over, so the size is checked before anything
// is allocated for it.

#include <cstdint>
#include <stdexcept>

namespace kestrava {

// libjpeg refuses a picture wider or higher than this (its
// JPEG_MAX_DIMENSION), so no frame larger could ever be sent.
inline constexpr std::int64_t kMaxFrameSide = 65500;

// The most pixels in one frame: 2^25, about 33.5 million. That holds a
// full-screen game on an 8K UHD display (7680 x 4320, 7680 x 4346 with the
// caption bands) and a window spanning three 4K displays (11520 x 2160). A
// grab keeps at most two frames of 4 bytes a pixel (grabbed and, at a
// brightness other than 0, adjusted), so at this size it holds 256 MiB; a
// window of 65535 x 65535 would ask for some 16 GiB a frame.
inline constexpr std::int64_t kMaxFramePixels = std::int64_t{1} << 25;

// A frame of this size cannot be encoded or held.
class FrameTooLargeError : public std::runtime_error {
 public:
  FrameTooLargeError(std::int64_t width, std::int64_t height);
  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }

 private:
  std::int64_t width_;
  std::int64_t height_;
};

// Throws FrameTooLargeError when a frame of `width` x `height` pixels (both
// above zero) is over either limit.
void CheckFrameSize(std::int64_t width, std::int64_t height);

}  // namespace kestrava
