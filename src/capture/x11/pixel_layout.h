#pragma once

// How the X server lays out the pixels of a ZPixmap image, and the
// conversion of such images into the frame's blue-green-red-padding pixels.

#include <cstddef>
#include <cstdint>

namespace kestrava::x11 {

struct PixelLayout {
  int bitsPerPixel = 32;  // 8, 16, 24 or 32; other sizes are not read
  bool msbFirst = false;  // the server's image byte order
  std::uint32_t redMask = 0x00ff0000;
  std::uint32_t greenMask = 0x0000ff00;
  std::uint32_t blueMask = 0x000000ff;
};

// True for the layouts ConvertToBgrx can read: whole bytes a pixel (8, 16,
// 24 or 32 bits, so every TrueColor depth from 8 to 32 bits) and three
// non-empty, contiguous, non-overlapping colour masks within the pixel.
bool IsReadable(const PixelLayout& layout);

// Converts `width` x `height` pixels of an image in `layout` (rows `srcStride`
// bytes apart) into 4-byte blue-green-red-255 pixels (rows `dstStride`
// bytes apart). Channels wider than 8 bits keep their top 8 bits; narrower ones
// are scaled up to the full 0..255 range. `layout` must be readable.
void ConvertToBgrx(const std::uint8_t* src, std::size_t srcStride, int width, int height,
                   const PixelLayout& layout, std::uint8_t* dst, std::size_t dstStride);

}  // namespace kestrava::x11
