#include "capture/brightness.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrava {
namespace {

// The passes work in fixed blocks of 32 bytes with 8-bit saturating
// arithmetic: the compiler turns a block of known length into a couple of
// vector instructions even at -O2, where it leaves an open-ended loop scalar.
// A frame of 1080p is 8 MB, so this pass has to stay near memory speed.
constexpr std::size_t kBlock = 32;
static_assert(kBlock % kBytesPerPixel == 0);

// The amount per byte of a block: the offset for the colours, 0 for the
// fourth byte, which thus passes through as it is.
using BlockAmounts = std::array<std::uint8_t, kBlock>;

BlockAmounts Amounts(std::uint8_t amount) {
  BlockAmounts amounts{};
  for (std::size_t i = 0; i < kBlock; ++i) {
    amounts[i] = i % kBytesPerPixel == kBytesPerPixel - 1 ? std::uint8_t{0} : amount;
  }
  return amounts;
}

inline void AddBlock(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
                     std::size_t count, const std::uint8_t* __restrict add) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto sum = static_cast<std::uint8_t>(source[i] + add[i]);
    target[i] = sum < source[i] ? std::uint8_t{255} : sum;  // wrapped: past 255
  }
}

inline void SubtractBlock(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
                          std::size_t count, const std::uint8_t* __restrict sub) {
  for (std::size_t i = 0; i < count; ++i) {
    target[i] =
        source[i] > sub[i] ? static_cast<std::uint8_t>(source[i] - sub[i]) : std::uint8_t{0};
  }
}

// `count` is a whole number of pixels, so every block starts at a pixel.
void Brighten(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
              std::size_t count, std::uint8_t amount) {
  const BlockAmounts add = Amounts(amount);
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) AddBlock(source + i, target + i, kBlock, add.data());
  AddBlock(source + i, target + i, count - i, add.data());
}

void Darken(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
            std::size_t count, std::uint8_t amount) {
  const BlockAmounts sub = Amounts(amount);
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    SubtractBlock(source + i, target + i, kBlock, sub.data());
  }
  SubtractBlock(source + i, target + i, count - i, sub.data());
}

void AdjustBytes(const std::uint8_t* __restrict in, std::uint8_t* __restrict out, std::size_t count,
                 int offset) {
  const int clamped = std::clamp(offset, -255, 255);
  if (clamped == 0) {
    std::memcpy(out, in, count);
  } else if (clamped > 0) {
    Brighten(in, out, count, static_cast<std::uint8_t>(clamped));
  } else {
    Darken(in, out, count, static_cast<std::uint8_t>(-clamped));
  }
}

}  // namespace

void ApplyBrightnessRows(const Bitmap& source, Bitmap& target, int offset, int firstRow,
                         int endRow) {
  firstRow = std::max(firstRow, 0);
  endRow = std::min(endRow, source.Height());
  if (endRow <= firstRow || source.Width() != target.Width() ||
      source.Height() != target.Height() || &source == &target) {
    return;
  }
  const std::size_t count = source.Stride() * static_cast<std::size_t>(endRow - firstRow);
  AdjustBytes(source.Row(firstRow), target.Row(firstRow), count, offset);
}

void ApplyBrightnessOffset(const Bitmap& source, Bitmap& target, int offset) {
  target.Resize(source.Width(), source.Height(), Rgb{});
  // Rows are packed without padding, so all rows together are one run of
  // bytes and a single pass covers them.
  const std::size_t count = source.Pixels().size();
  if (count == 0) return;
  const std::uint8_t* in = source.Pixels().data();
  std::uint8_t* out = target.Pixels().data();
  if (in == out) {
    // Same bitmap: an in-place pass would break the no-alias promise above.
    const Bitmap copy = source;
    ApplyBrightnessOffset(copy, target, offset);
    return;
  }
  AdjustBytes(in, out, count, offset);
}

}  // namespace kestrava
