#include "text/message_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrava::text {
namespace {

struct FilterCase {
  std::string input;
  std::string expected;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.input);
}

class FilterMessageTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterMessageTest, GivesCleanedText) {
  EXPECT_EQ(FilterMessage(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FilterMessageTest,
    testing::Values(FilterCase{"None", "None"}, FilterCase{"", ""},
                    // "ass" also hits parts of longer words.
                    FilterCase{"Class pass", "Cl**** p****"},
                    // "asshole" runs before "ass", so the whole word is one mask.
                    FilterCase{"ASSHOLE", "****"}, FilterCase{"you aSsHoLe!", "you ****!"},
                    FilterCase{"<b>Hi</b>", "bHi/b"}, FilterCase{"Tom & Jerry", "Tom * Jerry"},
                    // The "&" of an inserted "&quot;" is not turned into "*".
                    FilterCase{"\"", "&quot;"},
                    FilterCase{"say \"hi\" & go", "say &quot;hi&quot; * go"},
                    // The doubled apostrophe is not searched again by the same step.
                    FilterCase{"It's", "It''s"}, FilterCase{"''", "''''"},
                    FilterCase{"\"it's\" <i>", "&quot;it''s&quot; i"},
                    // Mixed case and every word of the list.
                    FilterCase{"FuCk shiT BITCH pussy", "**** **** **** ****"},
                    // Left to right without overlap: "asss" holds one "ass" and one "s".
                    FilterCase{"asss", "****s"}, FilterCase{"assass", "********"},
                    // Removing "<" late can join letters into a word that the earlier
                    // steps have already passed.
                    FilterCase{"fu<ck", "fuck"}, FilterCase{"a<ss", "ass"},
                    // Bytes above 127 (UTF-8) pass unchanged and match no letter:
                    // A with diaeresis followed by "SS" is not "ASS".
                    FilterCase{"caf\xc3\xa9 \xc3\x84SS", "caf\xc3\xa9 \xc3\x84SS"},
                    FilterCase{"\xc3\xa9"
                               "ass\xc3\xa9",
                               "\xc3\xa9****\xc3\xa9"},
                    // Line breaks and other control bytes stay.
                    FilterCase{"a\r\nb\tc", "a\r\nb\tc"}));

}  // namespace
}  // namespace kestrava::text
