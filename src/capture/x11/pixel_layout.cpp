#include "capture/x11/pixel_layout.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace kestrava::x11 {
namespace {

bool IsContiguous(std::uint32_t mask) {
  if (mask == 0) return false;
  const std::uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

bool HasStandardMasks(const PixelLayout& layout) {
  return layout.redMask == 0xff0000 && layout.greenMask == 0xff00 && layout.blueMask == 0xff;
}

// The common case of every 24-bit desktop: little-endian 32-bit pixels whose
// bytes already are blue, green, red, padding. Only the padding byte, which
// the server leaves undefined, is set; a plain loop over whole pixels that
// the compiler turns into vector ORs, so this runs at the speed of a copy.
void SetPadding(const std::uint8_t* __restrict src, std::size_t srcStride, int width, int height,
                std::uint8_t* __restrict dst, std::size_t dstStride) {
  constexpr std::uint32_t kPad = std::uint32_t{0xff} << 24;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src + srcStride * static_cast<std::size_t>(y);
    std::uint8_t* d = dst + dstStride * static_cast<std::size_t>(y);
    for (int i = 0; i < width; ++i) {
      std::uint32_t pixel;
      std::memcpy(&pixel, s + 4 * static_cast<std::size_t>(i), 4);
      pixel |= kPad;
      std::memcpy(d + 4 * static_cast<std::size_t>(i), &pixel, 4);
    }
  }
}

// Packed 24-bit pixels of the same order: the padding byte is added.
void AddPadding(const std::uint8_t* __restrict src, std::size_t srcStride, int width, int height,
                std::uint8_t* __restrict dst, std::size_t dstStride) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* __restrict s = src + srcStride * static_cast<std::size_t>(y);
    std::uint8_t* __restrict d = dst + dstStride * static_cast<std::size_t>(y);
    for (int i = 0; i < width; ++i) {
      d[4 * i] = s[3 * i];
      d[4 * i + 1] = s[3 * i + 1];
      d[4 * i + 2] = s[3 * i + 2];
      d[4 * i + 3] = 0xff;
    }
  }
}

struct Channel {
  int shift = 0;
  int bits = 0;
  std::uint32_t mask = 0;

  explicit Channel(std::uint32_t m) : shift(std::countr_zero(m)), bits(std::popcount(m)), mask(m) {}

  std::uint8_t Read(std::uint32_t pixel) const {
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    const std::uint32_t max = (1u << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  }
};

// Any other readable layout: assemble each pixel from its bytes in the
// server's byte order, then pick the channels out with the masks.
void ConvertGeneric(const std::uint8_t* src, std::size_t srcStride, int width, int height,
                    const PixelLayout& layout, std::uint8_t* dst, std::size_t dstStride) {
  const int bytes = layout.bitsPerPixel / 8;
  const Channel red(layout.redMask), green(layout.greenMask), blue(layout.blueMask);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* s = src + srcStride * static_cast<std::size_t>(y);
    std::uint8_t* d = dst + dstStride * static_cast<std::size_t>(y);
    for (int i = 0; i < width; ++i, s += bytes, d += 4) {
      std::uint32_t pixel = 0;
      if (layout.msbFirst) {
        for (int b = 0; b < bytes; ++b) pixel = (pixel << 8) | s[b];
      } else {
        for (int b = bytes - 1; b >= 0; --b) pixel = (pixel << 8) | s[b];
      }
      d[0] = blue.Read(pixel);
      d[1] = green.Read(pixel);
      d[2] = red.Read(pixel);
      d[3] = 0xff;
    }
  }
}

}  // namespace

bool IsReadable(const PixelLayout& layout) {
  // Screens of 15 and 16 bits (some VNC and virtual displays) come as
  // 2-byte pixels, 8-bit TrueColor as 1-byte ones.
  if (layout.bitsPerPixel != 8 && layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 &&
      layout.bitsPerPixel != 32) {
    return false;
  }
  const std::uint64_t limit = (std::uint64_t{1} << layout.bitsPerPixel) - 1;
  for (std::uint32_t mask : {layout.redMask, layout.greenMask, layout.blueMask}) {
    if (!IsContiguous(mask) || mask > limit) return false;
  }
  return (layout.redMask & layout.greenMask) == 0 && (layout.redMask & layout.blueMask) == 0 &&
         (layout.greenMask & layout.blueMask) == 0;
}

void ConvertToBgrx(const std::uint8_t* src, std::size_t srcStride, int width, int height,
                   const PixelLayout& layout, std::uint8_t* dst, std::size_t dstStride) {
  if (width <= 0 || height <= 0) return;
  if (HasStandardMasks(layout) && !layout.msbFirst) {
    if (layout.bitsPerPixel == 32) {
      SetPadding(src, srcStride, width, height, dst, dstStride);
      return;
    }
    if (layout.bitsPerPixel == 24) {
      AddPadding(src, srcStride, width, height, dst, dstStride);
      return;
    }
  }
  ConvertGeneric(src, srcStride, width, height, layout, dst, dstStride);
}

}  // namespace kestrava::x11
