#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "capture/pixel_memory.h"

namespace kestrava {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// A picture of 4 bytes a pixel in the order blue, green, red, then a byte
// of no meaning, rows top to bottom, rows packed with no padding. That is the
// X server's own layout of a 24-bit screen, what libjpeg-turbo reads as
// JCS_EXT_BGRX and what the preview scales without a conversion, so a
// grabbed frame goes to both as the server wrote it. The server leaves the
// fourth byte as it pleases; every reader ignores it, and the pixels made
// here set it to 255.
inline constexpr int kBytesPerPixel = 4;
inline constexpr std::uint8_t kPadByte = 255;

class Bitmap {
 public:
  Bitmap() = default;
  Bitmap(int width, int height, Rgb fill = {}) { Resize(width, height, fill); }
  // An empty bitmap whose pixels will live in memory from `allocator`.
  explicit Bitmap(PixelAllocator allocator) : allocator_(std::move(allocator)) {}
  // A copy keeps its pixels on the heap, wherever the original keeps them.
  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  ~Bitmap() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * kBytesPerPixel; }
  bool Empty() const { return width_ == 0 || height_ == 0; }

  std::uint8_t* Row(int y) { return data_ + Stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(int y) const { return data_ + Stride() * static_cast<std::size_t>(y); }
  std::span<std::uint8_t> Pixels() { return {data_, ByteSize()}; }
  std::span<const std::uint8_t> Pixels() const { return {data_, ByteSize()}; }

  // The memory holding the pixels; null while the bitmap is empty.
  const PixelMemory* Memory() const { return memory_.get(); }
  bool HasAllocator() const { return static_cast<bool>(allocator_); }
  // From now on the pixels live in memory from `allocator`, or on the heap
  // when it makes none. The pixels there now move into its memory at once;
  // an empty allocator leaves them where they are until the next resize.
  void SetAllocator(PixelAllocator allocator);

  // Changes the size, keeping the overlapping top-left area and painting
  // everything new with `fill`. Negative sizes count as zero.
  void Resize(int width, int height, Rgb fill);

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

  // The same size and colours; the fourth bytes do not count.
  friend bool operator==(const Bitmap& a, const Bitmap& b);

 private:
  std::size_t ByteSize() const { return Stride() * static_cast<std::size_t>(height_); }
  // Memory for `bytes` bytes from the allocator, else from the heap; null
  // for none.
  std::unique_ptr<PixelMemory> Allocate(std::size_t bytes) const;

  int width_ = 0;
  int height_ = 0;
  PixelAllocator allocator_;
  std::unique_ptr<PixelMemory> memory_;
  // memory_'s pixels, kept at hand for every row read.
  std::uint8_t* data_ = nullptr;
};

}  // namespace kestrava
