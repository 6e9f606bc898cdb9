#include "capture/brightness.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kestrava {
namespace {

// The passes work in fixed blocks of 32 bytes with 8-bit saturating
// arithmetic: the compiler turns a block of known length into a couple of
// vector instructions even at -O2, where it leaves an open-ended loop scalar.
// A frame of 1080p is 6 MB, so this pass has to stay near memory speed.
constexpr std::size_t kBlock = 32;

inline void AddBlock(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
                     std::size_t count, std::uint8_t add) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto sum = static_cast<std::uint8_t>(source[i] + add);
    target[i] = sum < source[i] ? std::uint8_t{255} : sum;  // wrapped: past 255
  }
}

inline void SubtractBlock(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
                          std::size_t count, std::uint8_t sub) {
  for (std::size_t i = 0; i < count; ++i) {
    target[i] = source[i] > sub ? static_cast<std::uint8_t>(source[i] - sub) : std::uint8_t{0};
  }
}

void Brighten(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
              std::size_t count, std::uint8_t add) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) AddBlock(source + i, target + i, kBlock, add);
  AddBlock(source + i, target + i, count - i, add);
}

void Darken(const std::uint8_t* __restrict source, std::uint8_t* __restrict target,
            std::size_t count, std::uint8_t sub) {
  std::size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) SubtractBlock(source + i, target + i, kBlock, sub);
  SubtractBlock(source + i, target + i, count - i, sub);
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
