#include <gtest/gtest.h>

#include <string>

#include "text/caption.h"
#include "text/scramble.h"

namespace kestrava::text {
namespace {

struct UnscrambleCase {
  std::string label;
  std::string data;
  std::string key;
  std::string expected;
};

class UnscrambleTextTest : public testing::TestWithParam<UnscrambleCase> {};

TEST_P(UnscrambleTextTest, XorsWithKeyValue) {
  EXPECT_EQ(UnscrambleText(GetParam().data, GetParam().key), GetParam().expected);
}

// 'A' is 65; 65 XOR 147 = 210, and key "a" (97) gives k = (97 + 147) mod 256 = 244.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnscrambleTextTest,
    testing::Values(
        UnscrambleCase{"EmptyKeyUses147", "A", "", "\xd2"},
        UnscrambleCase{"EmptyData", "", "key", ""},
        UnscrambleCase{"OneByteKey", "AA", "a", "\xb5\xb5"},
        // The key sum wraps in 8 bits: 0xff + 0x02 = 1, so k = 148.
        UnscrambleCase{"KeySumWraps", "\x94", "\xff\x02", std::string(1, '\0')},
        // A key of exactly 256 bytes counts as empty; one of 257 counts its first byte only.
        UnscrambleCase{"Key256CountsAsEmpty", "A", std::string(256, 'z'), "\xd2"},
        UnscrambleCase{"Key257CountsOneByte", "A", "a" + std::string(256, 'z'), "\xb5"},
        // The data length also counts modulo 256.
        UnscrambleCase{"Data256GivesEmpty", std::string(256, 'A'), "", ""},
        UnscrambleCase{"Data258GivesTwo", std::string(258, 'A'), "", "\xd2\xd2"}),
    [](const auto& paramInfo) { return paramInfo.param.label; });

TEST(UnscrambleText, IsItsOwnInverse) {
  const std::string plain = "Kestrava \x01\xff text";
  const std::string key = "Tallowmere";
  EXPECT_EQ(UnscrambleText(UnscrambleText(plain, key), key), plain);
}

TEST(BuildCaptionText, FivePrintableEqualPiecesOnOneLine) {
  const std::string caption = BuildCaptionText();
  ASSERT_EQ(caption.size(), 345u);
  const std::string piece = caption.substr(0, 69);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(caption.substr(69 * i, 69), piece) << "piece " << i;
  for (char c : caption) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c);
  EXPECT_NE(piece.find("Kestrava"), std::string::npos) << piece;
}

}  // namespace
}  // namespace kestrava::text
