#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrava {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// A picture of 4 bytes a pixel in the order blue, green, red, 255, rows top
// to bottom, rows packed with no padding. That is the X server's own layout
// of a 24-bit screen, what libjpeg-turbo reads as JCS_EXT_BGRX and, on a
// little-endian machine, what Qt holds as an opaque Format_ARGB32 image, so a
// grabbed frame goes to the encoder and to the preview's scaling without a
// conversion. The fourth byte is always 255: every writer keeps it so, which
// keeps every pixel opaque.
inline constexpr int kBytesPerPixel = 4;
inline constexpr std::uint8_t kPadByte = 255;

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, Rgb fill = {}) { Resize(width, height, fill); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * kBytesPerPixel; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  std::uint8_t* Row(int y) { return pixels_.data() + Stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(int y) const {
    return pixels_.data() + Stride() * static_cast<std::size_t>(y);
  }
  std::vector<std::uint8_t>& Pixels() { return pixels_; }
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

  // Changes the size, keeping the overlapping top-left area and painting
  // everything new with `fill`. Negative sizes count as zero.
  void Resize(int width, int height, Rgb fill) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    const std::size_t newStride = static_cast<std::size_t>(width) * kBytesPerPixel;
    std::vector<std::uint8_t> next(newStride * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i + 3 < next.size(); i += kBytesPerPixel) {
      next[i] = fill.blue;
      next[i + 1] = fill.green;
      next[i + 2] = fill.red;
      next[i + 3] = kPadByte;
    }
    const int keepW = std::min(width, width_);
    const int keepH = std::min(height, height_);
    for (int y = 0; y < keepH; ++y) {
      std::memcpy(next.data() + newStride * static_cast<std::size_t>(y), Row(y),
                  static_cast<std::size_t>(keepW) * kBytesPerPixel);
    }
    pixels_ = std::move(next);
    width_ = width;
    height_ = height;
  }

  void SetPixel(int x, int y, Rgb c) {
    std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * kBytesPerPixel;
    p[0] = c.blue;
    p[1] = c.green;
    p[2] = c.red;
    p[3] = kPadByte;
  }
  Rgb Pixel(int x, int y) const {
    const std::uint8_t* p = Row(y) + static_cast<std::size_t>(x) * kBytesPerPixel;
    return Rgb{p[2], p[1], p[0]};
  }

  friend bool operator==(const Bitmap& a, const Bitmap& b) {
    return a.width_ == b.width_ && a.height_ == b.height_ && a.pixels_ == b.pixels_;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

}  // namespace kestrava
