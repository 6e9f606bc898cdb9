// Version comparison, account rules, escaping and the other small rules of
// the service's texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/site/account_rules.h"
#include "service/site/client_version.h"
#include "service/site/escaping.h"
#include "service/site/game_list_file.h"
#include "service/site/pages/time_text.h"
#include "service/site/program_message.h"

namespace kestrava::service {
namespace {

// A pair of version texts and the expected order of left against right.
struct VersionCase {
  std::string left;
  std::string right;
  int order;  // -1 left below right, 0 equal, 1 above
};

class ServiceClientVersionOrderTest : public testing::TestWithParam<VersionCase> {};

TEST_P(ServiceClientVersionOrderTest, ComparesAsDecimalNumbers) {
  const auto left = ClientVersion::Parse(GetParam().left);
  const auto right = ClientVersion::Parse(GetParam().right);
  ASSERT_TRUE(left && right);
  // The three-way result is reduced to -1, 0 or 1 to compare with the case.
  const auto order = *left <=> *right;
  EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, GetParam().order);
}

// A comma equals a dot, and leading zeros and trailing fraction zeros are ignored. The fraction
// compares as a decimal, so 1.10 and 1.19 are both below 1.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceClientVersionOrderTest,
    testing::Values(VersionCase{"1.2", "1,2", 0}, VersionCase{"1.2", "1.20", 0},
                    VersionCase{"01.2", "1.2", 0}, VersionCase{"1", "1.0", 0},
                    VersionCase{"1.10", "1.2", -1}, VersionCase{"1.19", "1.2", -1},
                    VersionCase{"1.21", "1.2", 1}, VersionCase{"1.2", "1.3", -1},
                    VersionCase{"0.9", "1", -1}, VersionCase{"9.99", "10", -1},
                    VersionCase{"2", "1,999", 1}, VersionCase{"0", "0.0001", -1}));

TEST(ServiceClientVersionTest, RefusesWhatIsNotADecimalNumber) {
  // Refused: empty or space-padded text, a missing digit on either side of the separator, two
  // separators, a sign, an exponent, letters, and 33 digits. The line after it shows that 32
  // digits pass.
  for (const std::string& text :
       std::vector<std::string>{"", " 1.2", "1.2 ", "1.", ".5", ",5", "1.2.3", "1,2.3", "-1", "+1",
                                "1e2", "abc", "1.2a", "1..2", std::string(33, '1')}) {
    EXPECT_EQ(ClientVersion::Parse(text), std::nullopt) << '"' << text << '"';
  }
  EXPECT_TRUE(ClientVersion::Parse(std::string(32, '1')));
}

TEST(ServiceClientVersionTest, TextIsTheNumberWithADot) {
  // Text drops leading zeros and trailing fraction zeros and writes a dot, so "0.0" becomes "0".
  EXPECT_EQ(ClientVersion::Parse("001,2000")->Text(), "1.2");
  EXPECT_EQ(ClientVersion::Parse("7")->Text(), "7");
  EXPECT_EQ(ClientVersion::Parse("0.0")->Text(), "0");
}

TEST(ServiceAccountRulesTest, AcceptsNamesOfTheAllowedCharacters) {
  // Names of up to 32 characters may hold letters, digits, '_', '-' and '.', and may begin with a
  // digit. "name.jpgs" and "jpg" pass, while the refused names ending in .jpg, .JPG or .json do
  // not.
  for (const std::string& name : std::vector<std::string>{
           "a", "Bob", "bob_99", "x-y.z", "0day", std::string(32, 'n'), "name.jpgs", "jpg"}) {
    EXPECT_EQ(CheckAccountName(name), std::nullopt) << name;
  }
}

TEST(ServiceAccountRulesTest, RefusesOtherNamesWithAReason) {
  for (const std::string& name : std::vector<std::string>{
           "", std::string(33, 'n'), "my name", "a/b", "a<b", "\xc3\xa9t\xc3\xa9", ".", "..",
           ".hidden", "_x", "-x", "cam.jpg", "cam.JPG", "cam.json", "a%2e", "a\nb"}) {
    const auto reason = CheckAccountName(name);
    ASSERT_TRUE(reason.has_value()) << name;
    EXPECT_FALSE(reason->empty());
  }
}

TEST(ServiceAccountRulesTest, PasswordsNeedSixCharactersAndNoBlanks) {
  // Length counts characters, not bytes: six two-byte characters pass and five fail. Spaces, tabs,
  // newlines and NUL are refused, and kMaxPasswordLength is the largest length allowed.
  EXPECT_EQ(CheckPassword("123456"), std::nullopt);
  EXPECT_EQ(CheckPassword("p@ss!w0rd#%&"), std::nullopt);
  // Six characters of two bytes each.
  EXPECT_EQ(CheckPassword("\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), std::nullopt);
  EXPECT_EQ(CheckPassword(std::string(kMaxPasswordLength, 'p')), std::nullopt);
  for (const std::string& password : std::vector<std::string>{
           "", "12345", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "pass word", "pass\tword",
           "password\n", std::string("pass\0word", 9), std::string(kMaxPasswordLength + 1, 'p')}) {
    EXPECT_TRUE(CheckPassword(password).has_value()) << password;
  }
}

TEST(ServiceEscapingTest, HtmlEscapesMarkupAndQuotes) {
  EXPECT_EQ(EscapeHtml("<b>hi</b> & \"you\" 'all'"),
            "&lt;b&gt;hi&lt;/b&gt; &amp; &quot;you&quot; &#39;all&#39;");
  // An existing entity is escaped again. The following line passes non-ASCII bytes through
  // unchanged, even one that is not valid UTF-8.
  EXPECT_EQ(EscapeHtml("&amp;"), "&amp;amp;");
  EXPECT_EQ(EscapeHtml("caf\xc3\xa9 \xff"), "caf\xc3\xa9 \xff");
}

TEST(ServiceProgramMessageTest, UndoesTheProgramsQuoteAndApostropheFilter) {
  struct Case {
    std::string sent;   // after the program's filter
    std::string typed;  // what its user typed
  };
  for (const Case& c : std::vector<Case>{
           {"He said &quot;hi&quot;, it''s", "He said \"hi\", it's"},
           {"&quot;&quot;", "\"\""},
           {"''''", "''"},
           // Apostrophes pair from the left; an odd one out stays.
           {"'''", "''"},
           {"it's", "it's"},
           // Only the whole six characters stand for a quote.
           {"&quot", "&quot"},
           {"&amp;quot;", "&amp;quot;"},
           {"&&quot;;", "&\";"},
           {"*bhi/b*", "*bhi/b*"},
           {"", ""},
           {"caf\xc3\xa9 &quot;\xff", "caf\xc3\xa9 \"\xff"},
       }) {
    // The sent text is mapped back to what the user typed; each case lists the two side by side.
    EXPECT_EQ(MessageAsTyped(c.sent), c.typed) << c.sent;
  }
}

TEST(ServiceEscapingTest, JsonStringsAreQuotedAndInert) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString("line\nnext\r\t\x01\x7f"), "\"line\\nnext\\r\\t\\u0001\\u007f\"");
  EXPECT_EQ(JsonString("</script><b>&"), "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\"");
  EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
  EXPECT_EQ(JsonString(""), "\"\"");
}

TEST(ServiceGameListReplyTest, EndsEveryLineWithCrLf) {
  // LF, CR and CR LF line ends all become CR LF, and the last line gets one even if it had none.
  // Spaces and tabs inside a line are kept.
  EXPECT_EQ(GameListReply("A\r\na\r\nB\r\nb\r\n"), "A\r\na\r\nB\r\nb\r\n");
  EXPECT_EQ(GameListReply("A\na\nB\nb"), "A\r\na\r\nB\r\nb\r\n");
  EXPECT_EQ(GameListReply("A\ra\rB\rb\r"), "A\r\na\r\nB\r\nb\r\n");
  // A byte order mark and empty lines (which would shift the pairs) go.
  EXPECT_EQ(GameListReply("\xEF\xBB\xBF"
                          "A\n\na\r\n\r\n\nB\nb\n\n"),
            "A\r\na\r\nB\r\nb\r\n");
  EXPECT_EQ(GameListReply(""), "");
  EXPECT_EQ(GameListReply("Game  \tTitle \n"), "Game  \tTitle \r\n");
}

TEST(ServiceTimeTextTest, ShowsUtcAndAges) {
  const std::int64_t ms = 1714564800123;  // 2024-05-01 12:00:00.123 UTC
  EXPECT_EQ(UtcText(ms), "2024-05-01 12:00:00 UTC");
  EXPECT_EQ(IsoUtc(ms), "2024-05-01T12:00:00Z");
  // Under 5 s shows "just now". Seconds are truncated: 119999 ms gives "119 s ago", and from 120 s
  // the age is shown in minutes, then hours, then days.
  EXPECT_EQ(AgeText(ms, ms + 4999), "just now");
  EXPECT_EQ(AgeText(ms, ms + 5000), "5 s ago");
  EXPECT_EQ(AgeText(ms, ms + 119999), "119 s ago");
  EXPECT_EQ(AgeText(ms, ms + 120000), "2 min ago");
  EXPECT_EQ(AgeText(ms, ms + 7200000), "2 h ago");
  EXPECT_EQ(AgeText(ms, ms + 3 * 86400000LL), "3 days ago");
  // A clock that went back shows no negative age.
  EXPECT_EQ(AgeText(ms, ms - 60000), "just now");
}

}  // namespace
}  // namespace kestrava::service
