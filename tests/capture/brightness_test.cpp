// The brightness pass: every colour byte gets the offset, held to 0..255;
// the padding byte of each pixel stays 255.

#include "capture/brightness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/rgb_channels.h"

namespace kestrava {
namespace {

using testsupport::Channels;
using testsupport::ChannelsOf;

bool IsPadding(std::size_t byte) {
  return byte % kBytesPerPixel == kBytesPerPixel - 1;
}

// Gives every colour byte of `bitmap` the value `valueOf(byte index)`.
template <typename ValueOf>
void FillColourBytes(Bitmap& bitmap, ValueOf valueOf) {
  for (std::size_t i = 0; i < bitmap.Pixels().size(); ++i) {
    if (!IsPadding(i)) bitmap.Pixels()[i] = static_cast<std::uint8_t>(valueOf(i));
  }
}

struct LimitCase {
  int byte;
  int offset;
  int expected;
};

class BrightnessLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(BrightnessLimits, SaturatesAtBothEnds) {
  const auto [byte, offset, expected] = GetParam();
  const auto value = static_cast<std::uint8_t>(byte);
  const Bitmap source(1, 1, Rgb{value, value, value});
  Bitmap target;
  ApplyBrightnessOffset(source, target, offset);
  const auto e = static_cast<std::uint8_t>(expected);
  EXPECT_EQ(std::vector<std::uint8_t>(target.Pixels().begin(), target.Pixels().end()),
            (std::vector<std::uint8_t>{e, e, e, kPadByte}));
}

INSTANTIATE_TEST_SUITE_P(Table, BrightnessLimits,
                         ::testing::Values(LimitCase{255, 125, 255}, LimitCase{100, -125, 0},
                                           LimitCase{130, 125, 255}, LimitCase{131, 125, 255},
                                           LimitCase{129, 125, 254}, LimitCase{125, -125, 0},
                                           LimitCase{126, -125, 1}, LimitCase{0, 125, 125},
                                           LimitCase{255, -125, 130}, LimitCase{0, -1, 0},
                                           LimitCase{255, 1, 255}, LimitCase{77, 0, 77}));

// Every byte value, in a frame whose size leaves a tail after the blocks the
// pass works in, and whose rows are not a multiple of anything convenient.
class BrightnessWholeFrame : public ::testing::TestWithParam<int> {};

TEST_P(BrightnessWholeFrame, EveryColourByteOfEveryRowGetsTheClampedOffset) {
  const int offset = GetParam();
  Bitmap source(37, 11);
  FillColourBytes(source, [](std::size_t i) { return (i * 7) % 256; });
  Bitmap target(5, 5, Rgb{9, 9, 9});  // wrong size: the pass fits it
  ApplyBrightnessOffset(source, target, offset);
  ASSERT_EQ(target.Width(), 37);
  ASSERT_EQ(target.Height(), 11);
  for (std::size_t i = 0; i < source.Pixels().size(); ++i) {
    const int expected =
        IsPadding(i) ? int{kPadByte} : std::clamp(int{source.Pixels()[i]} + offset, 0, 255);
    ASSERT_EQ(int{target.Pixels()[i]}, expected) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Offsets, BrightnessWholeFrame,
                         ::testing::Values(-125, -50, -1, 1, 50, 125));

TEST(Brightness, ZeroOffsetIsAnExactCopy) {
  Bitmap source(33, 7);
  FillColourBytes(source, [](std::size_t i) { return i * 31; });
  Bitmap target;
  ApplyBrightnessOffset(source, target, 0);
  EXPECT_EQ(target, source);
}

TEST(Brightness, CaptionColoursAtFifty) {
  // Black caption background and yellow letters, as they come out at +50.
  Bitmap source(2, 1);
  source.SetPixel(0, 0, Rgb{0, 0, 0});
  source.SetPixel(1, 0, Rgb{255, 255, 0});
  Bitmap target;
  ApplyBrightnessOffset(source, target, 50);
  const Rgb background = target.Pixel(0, 0);
  const Rgb letter = target.Pixel(1, 0);
  EXPECT_EQ(ChannelsOf(background), (Channels{50, 50, 50}));
  EXPECT_EQ(ChannelsOf(letter), (Channels{255, 255, 50}));
}

TEST(Brightness, WorksInPlace) {
  Bitmap frame(40, 3, Rgb{100, 200, 250});
  ApplyBrightnessOffset(frame, frame, 10);
  const Rgb pixel = frame.Pixel(39, 2);
  EXPECT_EQ(ChannelsOf(pixel), (Channels{110, 210, 255}));
}

TEST(Brightness, EmptySourceEmptiesTheTarget) {
  Bitmap target(4, 4);
  ApplyBrightnessOffset(Bitmap(), target, 20);
  EXPECT_TRUE(target.Empty());
}

// The frame adjusted band by band, as the grab does while it encodes, equals
// one pass over the whole frame; rows outside the bands are not touched.
TEST_P(BrightnessWholeFrame, BandsOfRowsAddUpToTheWholePass) {
  const int offset = GetParam();
  Bitmap source(37, 11);
  FillColourBytes(source, [](std::size_t i) { return (i * 13) % 256; });
  Bitmap whole;
  ApplyBrightnessOffset(source, whole, offset);

  Bitmap banded(37, 11, Rgb{1, 2, 3});
  ApplyBrightnessRows(source, banded, offset, 0, 4);
  ApplyBrightnessRows(source, banded, offset, 4, 5);
  EXPECT_EQ(banded.Pixel(0, 5).red, 1) << "row 5 is not in a band yet";
  ApplyBrightnessRows(source, banded, offset, 5, 99);  // cut at the last row
  EXPECT_EQ(banded, whole);
}

TEST(Brightness, RowsOfBitmapsOfDifferentSizesAreLeftAlone) {
  const Bitmap source(8, 4, Rgb{10, 10, 10});
  Bitmap target(8, 3, Rgb{7, 7, 7});
  const Bitmap before = target;
  ApplyBrightnessRows(source, target, 50, 0, 3);
  EXPECT_EQ(target, before);
}

}  // namespace
}  // namespace kestrava
