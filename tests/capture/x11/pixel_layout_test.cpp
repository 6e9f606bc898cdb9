// Conversion of X server images into blue-green-red-255 pixels, for every
// pixel layout a TrueColor screen of 8 to 32 bits can have.

#include "capture/x11/pixel_layout.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrava::x11 {
namespace {

// Each value is at most as wide as its mask and not yet shifted into place.
struct Channels {
  std::uint32_t red, green, blue;  // raw values in the width of each mask
};

// Builds one server image row by row: each pixel value is put together from
// the masks and laid out in the server's byte order. The bits outside the
// masks hold junk, as a server may leave them.
std::vector<std::uint8_t> EncodeImage(const PixelLayout& layout,
                                      const std::vector<Channels>& pixels, int width,
                                      std::size_t stride) {
  // The image is prefilled with 0xEE, so the bytes past each row's pixels, up to the stride, also
  // hold junk.
  const int height = static_cast<int>(pixels.size()) / width;
  std::vector<std::uint8_t> image(stride * static_cast<std::size_t>(height), 0xEE);
  const std::size_t bytes = static_cast<std::size_t>(layout.bitsPerPixel) / 8;
  // The shift is done in 64 bits, so 32 bits per pixel gives 0xFFFFFFFF instead of an overflowing
  // 32-bit shift.
  const std::uint64_t pixelBits = (std::uint64_t{1} << layout.bitsPerPixel) - 1;
  // These are the pixel's bits that belong to no mask. For a 32-bit layout with masks 0xff0000,
  // 0xff00 and 0xff, they are 0xFF000000.
  const auto unused = static_cast<std::uint32_t>(
      pixelBits & ~std::uint64_t{layout.redMask | layout.greenMask | layout.blueMask});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Channels& c = pixels[static_cast<std::size_t>(y * width + x)];
      // Each channel is shifted up to its mask's lowest set bit. The unused bits get a product of
      // a constant and the position, so the junk differs from pixel to pixel.
      const std::uint32_t value =
          (c.red << std::countr_zero(layout.redMask)) |
          (c.green << std::countr_zero(layout.greenMask)) |
          (c.blue << std::countr_zero(layout.blueMask)) |
          (0x9E3779B9u * static_cast<std::uint32_t>(x + 7 * y + 1) & unused);
      std::uint8_t* p = image.data() + stride * static_cast<std::size_t>(y) + bytes * x;
      for (std::size_t b = 0; b < bytes; ++b) {
        // With msbFirst, byte 0 gets the most significant byte. A 24-bit value 0x112233 is laid
        // out as 11 22 33, or as 33 22 11 otherwise.
        const std::size_t shift = 8 * (layout.msbFirst ? bytes - 1 - b : b);
        p[b] = static_cast<std::uint8_t>(value >> shift);
      }
    }
  }
  return image;
}

// What a channel of `bits` bits must come out as in 8 bits: its top 8 bits
// when wider, the nearest value on the 0..255 scale when narrower.
std::uint8_t Expected8(std::uint32_t raw, int bits) {
  // A 10-bit 1023 gives 1023 >> 2 = 255. A 5-bit 16 gives 16 * 255 / 31 = 131.6, which rounds to
  // 132, and 31 gives 255.
  if (bits >= 8) return static_cast<std::uint8_t>(raw >> (bits - 8));
  const double max = (1u << bits) - 1;
  return static_cast<std::uint8_t>(raw * 255.0 / max + 0.5);
}

struct LayoutCase {
  std::string name;
  PixelLayout layout;
};

class ConvertTest : public ::testing::TestWithParam<LayoutCase> {};

// Every width from 1 to 40 (vector bodies and their tails), rows wider in
// the source and target than the pixels need, and channel values that make
// every bit of every channel count.
TEST_P(ConvertTest, EveryPixelLandsInPlaceWithItsOwnColour) {
  const PixelLayout& layout = GetParam().layout;
  const int redBits = std::popcount(layout.redMask);
  const int greenBits = std::popcount(layout.greenMask);
  const int blueBits = std::popcount(layout.blueMask);
  for (int width = 1; width <= 40; ++width) {
    const int height = 3;
    std::vector<Channels> pixels;
    for (int i = 0; i < width * height; ++i) {
      const auto raw = [&](int bits, int salt) {
        // Values stay below 1 << bits. The index, its square and a per-channel salt spread them
        // over the whole range.
        return static_cast<std::uint32_t>((i * 37 + salt * 101 + i * i) % (1 << bits));
      };
      pixels.push_back({raw(redBits, 1), raw(greenBits, 2), raw(blueBits, 3)});
    }
    // The extra 7 and 5 bytes make rows wider than their pixels, so the conversion must step by
    // the strides. For width 3 at 16 bits, the source stride is 3 * 2 + 7 = 13.
    const std::size_t srcStride = static_cast<std::size_t>(width) * layout.bitsPerPixel / 8 + 7;
    const std::size_t dstStride = static_cast<std::size_t>(width) * 4 + 5;
    const auto image = EncodeImage(layout, pixels, width, srcStride);
    // The 0x5A fill shows any byte the conversion writes outside the pixels.
    std::vector<std::uint8_t> out(dstStride * height, 0x5A);

    ConvertToBgrx(image.data(), srcStride, width, height, layout, out.data(), dstStride);

    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Channels& c = pixels[static_cast<std::size_t>(y * width + x)];
        const std::uint8_t* p = out.data() + dstStride * y + 4 * x;
        ASSERT_EQ(p[0], Expected8(c.blue, blueBits))
            << "blue at " << x << "," << y << " w" << width;
        ASSERT_EQ(p[1], Expected8(c.green, greenBits))
            << "green at " << x << "," << y << " w" << width;
        ASSERT_EQ(p[2], Expected8(c.red, redBits)) << "red at " << x << "," << y << " w" << width;
        // Every target pixel's fourth byte is 255, whatever the source's unused bits held.
        ASSERT_EQ(p[3], 0xff) << "padding at " << x << "," << y << " w" << width;
      }
      // The gap between the target's rows is not written.
      for (std::size_t gap = static_cast<std::size_t>(width) * 4; gap < dstStride; ++gap) {
        ASSERT_EQ(out[dstStride * y + gap], 0x5A) << "row " << y << " w" << width;
      }
    }
  }
}

// Each layout is bits per pixel, server byte order, then the red, green and blue masks. The cases
// include 565 masks in 24-bit pixels, masks in the high byte and red in the lowest bits.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ConvertTest,
    ::testing::Values(LayoutCase{"Bgrx32Lsb", {32, false, 0xff0000, 0xff00, 0xff}},
                      LayoutCase{"Xrgb32Msb", {32, true, 0xff0000, 0xff00, 0xff}},
                      LayoutCase{"Bgr24Lsb", {24, false, 0xff0000, 0xff00, 0xff}},
                      LayoutCase{"Rgb24Msb", {24, true, 0xff0000, 0xff00, 0xff}},
                      LayoutCase{"RgbxMasks32Lsb", {32, false, 0xff, 0xff00, 0xff0000}},
                      LayoutCase{"HighByteMasks32Lsb", {32, false, 0xff000000, 0xff0000, 0xff00}},
                      LayoutCase{"Deep30Lsb", {32, false, 0x3ff00000, 0xffc00, 0x3ff}},
                      LayoutCase{"Deep30Msb", {32, true, 0x3ff00000, 0xffc00, 0x3ff}},
                      LayoutCase{"Narrow565In24", {24, false, 0xf800, 0x7e0, 0x1f}},
                      LayoutCase{"Rgb565Lsb", {16, false, 0xf800, 0x7e0, 0x1f}},
                      LayoutCase{"Rgb565Msb", {16, true, 0xf800, 0x7e0, 0x1f}},
                      LayoutCase{"Rgb555Lsb", {16, false, 0x7c00, 0x3e0, 0x1f}},
                      LayoutCase{"Bgr233In8", {8, false, 0x7, 0x38, 0xc0}}),
    [](const auto& param) { return param.param.name; });

// Zero width or zero height leaves the target as it was, even with a default layout.
TEST(ConvertTest, NothingToConvertWritesNothing) {
  const std::uint8_t image[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  std::uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ConvertToBgrx(image, 8, 0, 1, PixelLayout{}, out, 8);
  ConvertToBgrx(image, 8, 2, 0, PixelLayout{}, out, 8);
  for (std::uint8_t b : out) EXPECT_EQ(b, 9);
}

struct ReadableCase {
  std::string name;
  PixelLayout layout;
  bool readable;
};

class ReadableTest : public ::testing::TestWithParam<ReadableCase> {};

// Each case pairs a layout with whether IsReadable accepts it.
TEST_P(ReadableTest, OnlyLayoutsTheConversionUnderstands) {
  EXPECT_EQ(IsReadable(GetParam().layout), GetParam().readable);
}

// Expected to be refused: pixels of 4 or 12 bits, a mask reaching past the pixel's bits, a zero
// mask, a mask with a gap, and masks that overlap.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadableTest,
    ::testing::Values(ReadableCase{"Common32", {32, false, 0xff0000, 0xff00, 0xff}, true},
                      ReadableCase{"Common24", {24, true, 0xff0000, 0xff00, 0xff}, true},
                      ReadableCase{"Deep30", {32, false, 0x3ff00000, 0xffc00, 0x3ff}, true},
                      ReadableCase{"Depth16", {16, false, 0xf800, 0x7e0, 0x1f}, true},
                      ReadableCase{"Depth15", {16, true, 0x7c00, 0x3e0, 0x1f}, true},
                      ReadableCase{"EightBitTrueColor", {8, false, 0xe0, 0x1c, 0x3}, true},
                      ReadableCase{"FourBitPixels", {4, false, 0x8, 0x4, 0x3}, false},
                      ReadableCase{"TwelveBitPixels", {12, false, 0xf00, 0xf0, 0xf}, false},
                      ReadableCase{"MaskBeyond16Bits", {16, false, 0x1f0000, 0x7e0, 0x1f}, false},
                      ReadableCase{"NoRedMask", {32, false, 0, 0xff00, 0xff}, false},
                      ReadableCase{"GappedMask", {32, false, 0xf0f000, 0xff00, 0xff}, false},
                      ReadableCase{"OverlappingMasks", {32, false, 0xffff00, 0xff00, 0xff}, false},
                      ReadableCase{
                          "MaskBeyond24Bits", {24, false, 0xff000000, 0xff00, 0xff}, false}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace kestrava::x11
