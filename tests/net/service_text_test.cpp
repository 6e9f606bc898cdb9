// The pure texts of the service exchanges: the login query encoding, the game
// list lines and the service address.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "net/credential_encoding.h"
#include "net/game_list_text.h"
#include "net/service_host.h"

namespace kestrava::net {
namespace {

struct EncodingCase {
  std::string label;
  std::string text;
  std::string encoded;
};

class EncodeQueryValueTest : public testing::TestWithParam<EncodingCase> {};

// Only A-Z, a-z, 0-9 and "-._~" pass through. Every other byte becomes %XX in upper-case hex, one
// escape per byte.
TEST_P(EncodeQueryValueTest, EncodesEverythingButUnreserved) {
  EXPECT_EQ(EncodeQueryValue(GetParam().text), GetParam().encoded);
}

// The Percent row shows already-encoded text is encoded again, never decoded: "100%25" becomes
// "100%2525".
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeQueryValueTest,
    testing::Values(
        EncodingCase{"Unreserved", "AZaz09-._~", "AZaz09-._~"}, EncodingCase{"Empty", "", ""},
        // Characters that would split, cut or change the query.
        EncodingCase{"Ampersand", "a&ssap=x", "a%26ssap%3Dx"},
        EncodingCase{"Hash", "pa#ss", "pa%23ss"}, EncodingCase{"Plus", "a+b", "a%2Bb"},
        EncodingCase{"Percent", "100%25", "100%2525"},
        EncodingCase{"Backslash", "dom\\user", "dom%5Cuser"},
        EncodingCase{"Slash", "a/b?c", "a%2Fb%3Fc"}, EncodingCase{"Blank", "a b", "a%20b"},
        // Bytes above 127 byte by byte, hex in upper case.
        EncodingCase{"Utf8", "J\xc3\xb6rg", "J%C3%B6rg"}, EncodingCase{"HighByte", "\xff", "%FF"},
        // Control bytes must never reach the request line raw.
        EncodingCase{"Controls", std::string("\r\n\t\0\x7f", 5), "%0D%0A%09%00%7F"},
        EncodingCase{"Quotes", "\"'<>", "%22%27%3C%3E"}),
    [](const auto& paramInfo) { return paramInfo.param.label; });

struct SplitCase {
  std::string label;
  std::string body;
  std::vector<std::string> lines;
};

class SplitGameListLinesTest : public testing::TestWithParam<SplitCase> {};

// CR, LF and CRLF each end one line, while LF followed by CR is two ends. One trailing break is
// dropped, but a second one adds an empty line. A NUL ends the text, and blanks are kept.
TEST_P(SplitGameListLinesTest, GivesLines) {
  EXPECT_EQ(SplitGameListLines(GetParam().body), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitGameListLinesTest,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"NoLineEnd", "Quake", {"Quake"}},
        SplitCase{"CrLf", "Quake\r\nQuakeWnd", {"Quake", "QuakeWnd"}},
        SplitCase{"LoneCrAndLf", "a\rb\nc", {"a", "b", "c"}},
        // LF then CR is two line ends.
        SplitCase{"LfCr", "a\n\rb", {"a", "", "b"}}, SplitCase{"LfLf", "a\n\nb", {"a", "", "b"}},
        SplitCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
        SplitCase{"OneTrailingBreakDropped", "a\r\nb\r\nc\r\nd\r\n", {"a", "b", "c", "d"}},
        SplitCase{
            "SecondTrailingBreakCounts", "a\r\nb\r\nc\r\nd\r\n\r\n", {"a", "b", "c", "d", ""}},
        SplitCase{"OnlyABreak", "\r\n", {""}}, SplitCase{"LfCrAtEnd", "a\n\r", {"a", ""}},
        SplitCase{"CrAtEndNotJoinedWithNothing", "a\r", {"a"}},
        // Nothing is trimmed.
        SplitCase{"BlanksKept", " Half-Life \r\n\tHL ", {" Half-Life ", "\tHL "}},
        SplitCase{"TextAfterNulIgnored", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        SplitCase{"NulFirst", std::string("\0a", 2), {}}),
    [](const auto& paramInfo) { return paramInfo.param.label; });

// A line is cut to 4096 bytes and the rest of it is dropped, not carried into a new line: 5000 x's
// then "next" give two lines, not three.
TEST(SplitGameListLines, CutsLongLinesAndDropsTheRest) {
  const std::string longLine(5000, 'x');
  const auto lines = SplitGameListLines(longLine + "\r\nnext");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(4096, 'x'));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(SplitGameListLines(std::string(4096, 'y'))[0].size(), 4096u);
}

// The cut backs up to the start of a character that would not fit. For example, 4095 x's plus a
// 2-byte character need 4097 bytes, so the line keeps 4095.
TEST(SplitGameListLines, CutDoesNotSplitAUtf8Character) {
  // A two-byte character at bytes 4095-4096 would be cut in half.
  const std::string line = std::string(4095, 'x') + "\xc3\xa9" + "tail";
  EXPECT_EQ(SplitGameListLines(line)[0], std::string(4095, 'x'));
  // A four-byte character starting at byte 4093.
  const std::string wide = std::string(4093, 'x') + "\xf0\x9f\x8e\xae" + "tail";
  EXPECT_EQ(SplitGameListLines(wide)[0], std::string(4093, 'x'));
  // Bytes that are not UTF-8 are cut at the limit.
  const std::string latin = std::string(5000, '\xa9');
  EXPECT_EQ(SplitGameListLines(latin)[0].size(), 4096u);
}

// Lines pair as a name followed by an identifier. An odd last name gets an empty identifier, and a
// doubled trailing break yields one all-empty pair.
TEST(PairGameListLines, NamesWithIdentifiersAndMissingLastIdentifier) {
  using Entries = std::vector<GameListEntry>;
  EXPECT_EQ(PairGameListLines({}), Entries{});
  EXPECT_EQ(PairGameListLines({"Quake", "QuakeWnd", "Doom", "DOOM v1.9"}),
            (Entries{{"Quake", "QuakeWnd"}, {"Doom", "DOOM v1.9"}}));
  EXPECT_EQ(PairGameListLines({"Quake", "QuakeWnd", "Odd"}),
            (Entries{{"Quake", "QuakeWnd"}, {"Odd", ""}}));
  EXPECT_EQ(PairGameListLines(SplitGameListLines("a\r\nb\r\nc\r\nd\r\n\r\n")),
            (Entries{{"a", "b"}, {"c", "d"}, {"", ""}}));
}

class ServiceHostTest : public testing::Test {
 protected:
  // Saves the variable so each test may set or clear it, and TearDown restores the caller's value.
  void SetUp() override {
    if (const char* value = std::getenv("KESTRAVA_SERVICE_HOST")) saved_ = value;
  }
  void TearDown() override {
    if (saved_)
      ::setenv("KESTRAVA_SERVICE_HOST", saved_->c_str(), 1);
    else
      ::unsetenv("KESTRAVA_SERVICE_HOST");
  }
  std::optional<std::string> saved_;
};

TEST_F(ServiceHostTest, EnvironmentOverridesBuildHost) {
  ::setenv("KESTRAVA_SERVICE_HOST", "127.0.0.1:8080", 1);
  EXPECT_EQ(ServiceHost(), "127.0.0.1:8080");
  EXPECT_EQ(ServiceBaseUrl(), "http://127.0.0.1:8080");
  EXPECT_EQ(HomePageUrl(), "http://127.0.0.1:8080/");

  ::unsetenv("KESTRAVA_SERVICE_HOST");
  // The build-time host is read with the variable unset, for comparison with the empty-value case
  // below.
  const std::string buildHost = ServiceHost();
  EXPECT_FALSE(buildHost.empty());
  EXPECT_NE(buildHost, "127.0.0.1:8080");
  // An empty value counts as unset.
  ::setenv("KESTRAVA_SERVICE_HOST", "", 1);
  EXPECT_EQ(ServiceHost(), buildHost);
}

}  // namespace
}  // namespace kestrava::net
