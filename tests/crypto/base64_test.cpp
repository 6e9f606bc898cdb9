/*
 * Tests the Base64 encoder and decoder in four ways. Fixed byte/text pairs are checked in both
 * directions. Random inputs of every length from 0 to 40 bytes are checked for output length,
 * padding position, alphabet and round trip. Texts whose length is not a multiple of four are
 * refused with a CryptoError. Lenient texts must decode to the same bytes as a canonical text.
 * Decoded bytes are compared as hex strings through ToHex.
 */
#include "crypto/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "crypto/crypto_error.h"
#include "support/crypto/hex.h"

namespace kestrava::crypto {
namespace {

using test::ToHex;

// bytes is a std::string so it can hold zero bytes; such cases are built with an explicit length,
// as in the three-zero case below.
struct CodedText {
  std::string bytes;
  const char* text;
};

// RFC 4648's examples and bytes that reach both ends of the alphabet.
class Base64Standard : public ::testing::TestWithParam<CodedText> {};

// Encoding must give exactly the text, and decoding that text must give the original bytes back.
TEST_P(Base64Standard, EncodesAndDecodes) {
  EXPECT_EQ(EncodeBase64(GetParam().bytes), GetParam().text);
  EXPECT_EQ(ToHex(DecodeBase64(GetParam().text)), ToHex(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc4648AndAlphabetEnds, Base64Standard,
    ::testing::Values(CodedText{"", ""}, CodedText{"f", "Zg=="}, CodedText{"fo", "Zm8="},
                      CodedText{"foo", "Zm9v"}, CodedText{"foob", "Zm9vYg=="},
                      CodedText{"fooba", "Zm9vYmE="}, CodedText{"foobar", "Zm9vYmFy"},
                      CodedText{"foobarbaz", "Zm9vYmFyYmF6"},
                      CodedText{std::string("\x00\x00\x00", 3), "AAAA"},
                      CodedText{"\xff\xff\xff", "////"}, CodedText{"\xfb\xef\xbe", "++++"},
                      CodedText{"\xff", "/w=="}, CodedText{std::string("\xfb\xf0", 2), "+/A="}));

// Worked case: n = 4 gives (4 + 2) / 3 = 2 groups, so 8 characters, and padding (3 - 1) % 3 = 2,
// so the first '=' must be at index 6; n = 3 gives padding 0 and no '=' at all.
TEST(Base64Length, EveryLengthGivesFourCharactersPerStartedGroupAndRoundTrips) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  // Going up to 40 bytes hits every remainder modulo 3 many times, including the empty input,
  // which must encode to an empty text.
  for (std::size_t n = 0; n <= 40; ++n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes += static_cast<char>(byte(rng));
    const std::string text = EncodeBase64(bytes);
    ASSERT_EQ(text.size(), 4 * ((n + 2) / 3)) << n << " bytes";
    const std::size_t padding = (3 - n % 3) % 3;
    EXPECT_EQ(text.find('='), padding == 0 ? std::string::npos : text.size() - padding)
        << n << " bytes";
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
        std::string::npos);
    EXPECT_EQ(DecodeBase64(text), bytes) << n << " bytes";
  }
}

class Base64BadLength : public ::testing::TestWithParam<const char*> {};

// The length check counts every character, line breaks included: "Zm9v\r\nYmFy" has 10 characters
// and "Zm9vYmFy\n" has 9, so neither is stripped first.
TEST_P(Base64BadLength, IsRefusedWithTheFormatMessage) {
  try {
    DecodeBase64(GetParam());
    ADD_FAILURE() << "no error raised";
  } catch (const CryptoError& e) {
    EXPECT_STREQ(e.what(), "Base64: Incorrect string format");
  }
}

INSTANTIATE_TEST_SUITE_P(NotAMultipleOfFour, Base64BadLength,
                         ::testing::Values("Z", "Zg", "Zg=", "Zm9vY", "Zm9vYmE", "Zm9v\r\nYmFy",
                                           "Zm9vYmFy\n"));

// Texts edited outside the program still decode: each lenient text gives the
// same bytes as its canonical counterpart.
struct LenientText {
  const char* name;
  std::string lenient;
  const char* canonical;
};

class Base64Lenient : public ::testing::TestWithParam<LenientText> {};

TEST_P(Base64Lenient, DecodesLikeTheCanonicalText) {
  const LenientText& t = GetParam();
  EXPECT_EQ(ToHex(DecodeBase64(t.lenient)), ToHex(DecodeBase64(t.canonical)));
}

// The cases fix these readings. '-', line breaks, blanks and bytes above 0x7F all read as 63, like
// '/'. '=' in a group before the last also reads as 63. A third '=' makes the fourth character
// ignored, whatever it is. Low bits beyond the last whole byte are dropped, so "Zh==" equals
// "Zg==".
INSTANTIATE_TEST_SUITE_P(
    OutsideEdits, Base64Lenient,
    ::testing::Values(LenientText{"DashForSlash", "ab-dZm--", "ab/dZm//"},
                      LenientText{"LineBreakIs63", "Zm\nvZm\rv", "Zm/vZm/v"},
                      LenientText{"BlankAndHighBytesAre63", std::string("Zm9 \xc3\xa9Zg", 8),
                                  "Zm9///Zg"},
                      LenientText{"EqualsBeforeLastGroupIs63", "Zg==Zg==", "Zg//Zg=="},
                      LenientText{"ThirdEqualsIgnoresFourth", "Zg=A", "Zg=="},
                      LenientText{"ThirdEqualsIgnoresFourthEvenIfOdd", "Zg=!", "Zg=="},
                      LenientText{"ThirdEqualsWithDataFourth", "Zm=8", "Zg=="},
                      LenientText{"AllEquals", "====", "//=="},
                      LenientText{"SpareBitsOfOneByte", "Zh==", "Zg=="},
                      LenientText{"SpareBitsOfTwoBytes", "Zm9=", "Zm8="},
                      LenientText{"SpareBitsAfterLongerText", "Zm9vYn==", "Zm9vYg=="}),
    [](const auto& p) { return std::string(p.param.name); });

// Only the last group's padding sets the count: one full group (3 bytes) plus "Zg==" (1), "Zm8="
// (2) or "Zm9v" (3).
TEST(Base64Lenient, LastGroupDecidesTheByteCount) {
  EXPECT_EQ(DecodeBase64("Zm9vZg==").size(), 4u);
  EXPECT_EQ(DecodeBase64("Zm9vZm8=").size(), 5u);
  EXPECT_EQ(DecodeBase64("Zm9vZm9v").size(), 6u);
  // A line break takes a character's place, so the text is one group longer.
  EXPECT_EQ(ToHex(DecodeBase64("Zm9v\r\nvv")), "666F6FFFFBEF");
}

}  // namespace
}  // namespace kestrava::crypto
