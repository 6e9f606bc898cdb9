/*
 * Holds a picture's pixel bytes in memory from an injected allocator or, failing that, the heap.
 * Allocate tries the allocator first and falls back to HeapPixels; a copy starts with no
 * allocator, so it always lands on the heap. Resize and SetAllocator build the new memory first,
 * fill or copy into it, then swap it in and repoint data_, so data_ always follows memory_.
 */
#include "capture/bitmap.h"

#include <algorithm>
#include <cstring>

namespace kestrava {
namespace {

class HeapPixels final : public PixelMemory {
 public:
  // Not cleared: every byte is written before it is read.
  explicit HeapPixels(std::size_t bytes)
      : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(bytes)) {}
  std::uint8_t* Data() override { return bytes_.get(); }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
};

}  // namespace

Bitmap::Bitmap(const Bitmap& other) : width_(other.width_), height_(other.height_) {
  memory_ = Allocate(ByteSize());
  data_ = memory_ ? memory_->Data() : nullptr;
  if (ByteSize() != 0) std::memcpy(data_, other.data_, ByteSize());
}

// Builds a heap copy and move-assigns it, so the target also ends with the copy's empty allocator.
Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) *this = Bitmap(other);
  return *this;
}

// The source is left as an empty 0 by 0 bitmap with no memory and a null data pointer.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      allocator_(std::move(other.allocator_)),
      memory_(std::move(other.memory_)),
      data_(std::exchange(other.data_, nullptr)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    allocator_ = std::move(other.allocator_);
    memory_ = std::move(other.memory_);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

// A zero-byte request gets no memory at all, which is why an empty bitmap reports a null Memory().
std::unique_ptr<PixelMemory> Bitmap::Allocate(std::size_t bytes) const {
  if (bytes == 0) return nullptr;
  if (allocator_) {
    if (std::unique_ptr<PixelMemory> memory = allocator_(bytes)) return memory;
  }
  return std::make_unique<HeapPixels>(bytes);
}

// With no pixels yet or an empty allocator nothing moves; otherwise the pixels are copied into the
// new memory before the old is released.
void Bitmap::SetAllocator(PixelAllocator allocator) {
  allocator_ = std::move(allocator);
  if (!memory_ || !allocator_) return;
  std::unique_ptr<PixelMemory> next = Allocate(ByteSize());
  std::memcpy(next->Data(), data_, ByteSize());
  memory_ = std::move(next);
  data_ = memory_->Data();
}

// Example: growing 2x1 to 3x2 first paints all 24 new bytes with the fill, then copies row 0's 8
// old bytes over the start of the new row 0.
void Bitmap::Resize(int width, int height, Rgb fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  const std::size_t newStride = static_cast<std::size_t>(width) * kBytesPerPixel;
  const std::size_t bytes = newStride * static_cast<std::size_t>(height);
  std::unique_ptr<PixelMemory> next = Allocate(bytes);
  std::uint8_t* pixels = next ? next->Data() : nullptr;
  for (std::size_t i = 0; i < bytes; i += kBytesPerPixel) {
    pixels[i] = fill.blue;
    pixels[i + 1] = fill.green;
    pixels[i + 2] = fill.red;
    pixels[i + 3] = kPadByte;
  }
  const int keepW = std::min(width, width_);
  const int keepH = std::min(height, height_);
  for (int y = 0; y < keepH; ++y) {
    std::memcpy(pixels + newStride * static_cast<std::size_t>(y), Row(y),
                static_cast<std::size_t>(keepW) * kBytesPerPixel);
  }
  memory_ = std::move(next);
  data_ = pixels;
  width_ = width;
  height_ = height;
}

// Only the first three bytes of each pixel are compared; the pad byte is skipped.
bool operator==(const Bitmap& a, const Bitmap& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_) return false;
  const std::size_t bytes = a.ByteSize();
  for (std::size_t i = 0; i < bytes; i += kBytesPerPixel) {
    if (std::memcmp(a.data_ + i, b.data_ + i, kBytesPerPixel - 1) != 0) return false;
  }
  return true;
}

}  // namespace kestrava
