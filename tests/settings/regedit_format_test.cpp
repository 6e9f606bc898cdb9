// Reading and writing the REGEDIT4 text itself, without files.

#include "settings/regedit_format.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrava::settings {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Registry text data carries its terminating NUL, so one byte 0 is appended after the characters;
// cases that need no terminator build their bytes by hand.
Bytes TextBytes(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

// Wraps the values in a single section under a fixed HKEY_CURRENT_USER key.
RegDocument OneSection(std::vector<RegValue> values) {
  return RegDocument{{RegSection{"HKEY_CURRENT_USER\\Software\\Test", std::move(values)}}};
}

TEST(RegeditFormat, WritesTheExportLayoutWithCrLf) {
  // Values keep their given order; dword bytes are little-endian, so {0x1e,0,0,0} prints as
  // dword:0000001e; an expand string is written as hex(2) bytes with its NUL; quotes and
  // backslashes in names and texts are escaped; the empty name becomes @.
  RegDocument doc = OneSection({
      {"Save", kRegSz, TextBytes("Y")},
      {"qual", kRegDword, {0x1e, 0, 0, 0}},
      {"ver", kRegBinary, {0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xf3, 0x3f}},
      {"path", kRegExpandSz, TextBytes("%H")},
      {"q\"b\\", kRegSz, TextBytes("a\"b\\c")},
      {"", kRegSz, TextBytes("default")},
  });
  // A section without values is still written as its header, and every section ends with a blank
  // line.
  doc.sections.push_back(RegSection{"HKEY_CURRENT_USER\\Software\\Test\\Sub", {}});
  EXPECT_EQ(FormatRegedit(doc),
            "REGEDIT4\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
            "\"Save\"=\"Y\"\r\n"
            "\"qual\"=dword:0000001e\r\n"
            "\"ver\"=hex:33,33,33,33,33,33,f3,3f\r\n"
            "\"path\"=hex(2):25,48,00\r\n"
            "\"q\\\"b\\\\\"=\"a\\\"b\\\\c\"\r\n"
            "@=\"default\"\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Test\\Sub]\r\n"
            "\r\n");
}

// Texts a quoted string cannot hold go out as hex(1): and must come back
// byte for byte.
TEST(RegeditFormat, TextsWithControlBytesUseHexOne) {
  RegDocument doc = OneSection({{"m", kRegSz, TextBytes("a\r\nb")}});
  // A text holding CR or LF is written as hex(1) bytes, with its NUL as the last 00.
  EXPECT_NE(FormatRegedit(doc).find("\"m\"=hex(1):61,0d,0a,62,00\r\n"), std::string::npos);
}

TEST(RegeditFormat, LongHexListsWrapWithContinuations) {
  Bytes blob(300);
  // Each byte is i * 7 cut to eight bits, which gives varied values across the 300 bytes.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 7);
  RegDocument doc = OneSection({{"blob", kRegBinary, blob}});
  std::string text = FormatRegedit(doc);
  std::size_t start = 0;
  int continued = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    // Each physical line, CR LF excluded, stays at most 80 characters; a line ending in a
    // backslash continues on the next one.
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    if (end > start && text[end - 1] == '\\') ++continued;
    start = end + 2;
  }
  EXPECT_GT(continued, 0);
  // The wrapped text must parse back to the identical document.
  EXPECT_EQ(ParseRegedit(text, "t.reg"), doc);
}

struct RoundTripCase {
  const char* label;
  RegValue value;
};

class RegeditRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RegeditRoundTrip, ParsesBackToTheSameValue) {
  RegDocument doc = OneSection({GetParam().value});
  // Formatting and then parsing must give back the same name, type and bytes, even for texts
  // without a NUL, no bytes at all, inner NULs, short dwords and arbitrary type numbers.
  EXPECT_EQ(ParseRegedit(FormatRegedit(doc), "t.reg"), doc);
}

INSTANTIATE_TEST_SUITE_P(
    Values, RegeditRoundTrip,
    ::testing::Values(
        RoundTripCase{"empty_text", {"e", kRegSz, {0}}},
        RoundTripCase{"quotes_backslashes", {"q", kRegSz, TextBytes("\\\"x\\\" \\\\ end\\")}},
        RoundTripCase{"high_bytes", {"h", kRegSz, TextBytes("caf\xC3\xA9 \xFF\x80")}},
        RoundTripCase{"crlf", {"c", kRegSz, TextBytes("one\r\ntwo\n")}},
        RoundTripCase{"tab_and_del", {"t", kRegSz, TextBytes("a\tb\x7f")}},
        RoundTripCase{"inner_nul", {"n", kRegSz, TextBytes(std::string("a\0b", 3))}},
        RoundTripCase{"no_terminator", {"u", kRegSz, {'a', 'b'}}},
        RoundTripCase{"no_data_at_all", {"z", kRegSz, {}}},
        RoundTripCase{"section_like_text", {"[x]", kRegSz, TextBytes("[HKEY]\r\n[y]")}},
        RoundTripCase{"comment_like_text", {";c", kRegSz, TextBytes(";not a comment")}},
        RoundTripCase{"equals_in_name", {"a=b", kRegSz, TextBytes("=\"=\"")}},
        RoundTripCase{"default_value", {"", kRegSz, TextBytes("d")}},
        RoundTripCase{"dword_max", {"d", kRegDword, {0xff, 0xff, 0xff, 0xff}}},
        RoundTripCase{"dword_short", {"d", kRegDword, {1, 2}}},
        RoundTripCase{"binary_empty", {"b", kRegBinary, {}}},
        RoundTripCase{"expand_text", {"x", kRegExpandSz, TextBytes("%HOME%\\x")}},
        RoundTripCase{"multi_text_type", {"m", 7, {'a', 0, 'b', 0, 0}}},
        RoundTripCase{"large_type_number", {"t", 0x12345678, {9}}}),
    [](const auto& p) { return std::string(p.param.label); });

// What a user may hand us: the registry editor's own output with LF or
// CR LF ends, comments, blank lines, upper-case hex, continuations.
TEST(RegeditFormat, AcceptsWhatTheRegistryEditorWrites) {
  // Upper-case DWORD and hex digits, a hex list over three lines, an indented comment and a blank
  // line between values must all be accepted.
  const std::string crlf =
      "REGEDIT4\r\n"
      "\r\n"
      "; exported settings\r\n"
      "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
      "\"Save\"=\"Y\"\r\n"
      "\r\n"
      "\"qual\"=DWORD:0000001E\r\n"
      "\"blob\"=hex:01,02,\\\r\n"
      "  03,0A,\\\r\n"
      "  ff\r\n"
      "\"ex\"=hex(2):25,00\r\n"
      "   ; indented comment\r\n"
      "@=\"dflt\"\r\n";
  // The same text with every CR removed must give the same document.
  std::string lf;
  for (char c : crlf) {
    if (c != '\r') lf.push_back(c);
  }
  RegDocument expected = OneSection({
      {"Save", kRegSz, TextBytes("Y")},
      {"qual", kRegDword, {0x1e, 0, 0, 0}},
      {"blob", kRegBinary, {1, 2, 3, 0x0a, 0xff}},
      {"ex", kRegExpandSz, {0x25, 0}},
      {"", kRegSz, TextBytes("dflt")},
  });
  EXPECT_EQ(ParseRegedit(crlf, "t.reg"), expected);
  EXPECT_EQ(ParseRegedit(lf, "t.reg"), expected);
}

TEST(RegeditFormat, RepeatsMergeLikeAnImport) {
  // The second header names the same key in other case, so its values merge into the first
  // section, which keeps the spelling HKEY_CURRENT_USER\\A; X replaces x in place, keeps the name
  // x and takes the data 3.
  RegDocument doc = ParseRegedit(
      "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\"y\"=\"2\"\n"
      "[hkey_current_user\\a]\n\"X\"=\"3\"\n",
      "t.reg");
  RegDocument expected{{RegSection{
      "HKEY_CURRENT_USER\\A", {{"x", kRegSz, TextBytes("3")}, {"y", kRegSz, TextBytes("2")}}}}};
  EXPECT_EQ(doc, expected);
}

// An error about a value points the user to its line: the line the value
// starts on, past comments and continued hex lists, and for a value named
// twice the line whose data counts.
TEST(RegeditFormat, ValuesRememberTheLineTheyStartOn) {
  const RegDocument doc = ParseRegedit(
      "REGEDIT4\r\n"                // 1
      "\r\n"                        // 2
      "[HKEY_CURRENT_USER\\A]\r\n"  // 3
      "\"blob\"=hex:01,02,\\\r\n"   // 4
      "  03,04\r\n"                 // 5
      "; a comment\r\n"             // 6
      "\"x\"=\"1\"\r\n"             // 7
      "[HKEY_CURRENT_USER\\B]\r\n"  // 8
      "\"y\"=dword:2\r\n"           // 9
      "[hkey_current_user\\a]\r\n"  // 10
      "\"X\"=\"3\"\r\n",            // 11
      "t.reg");
  ASSERT_EQ(doc.sections.size(), 2u);
  ASSERT_EQ(doc.sections[0].values.size(), 2u);
  EXPECT_EQ(doc.sections[0].values[0].line, 4);
  EXPECT_EQ(doc.sections[0].values[1].line, 11);
  EXPECT_EQ(doc.sections[0].values[1].data, TextBytes("3"));
  EXPECT_EQ(doc.sections[1].values[0].line, 9);
}

// Far apart and in another case, a repeated key or value is still found,
// also in a file large enough that the parser's index has to grow.
TEST(RegeditFormat, RepeatsAnywhereInALargeFileMerge) {
  std::string text = "REGEDIT4\r\n";
  for (int i = 0; i < 3000; ++i) text += "[HKEY_CURRENT_USER\\K" + std::to_string(i) + "]\r\n";
  for (int i = 0; i < 3000; i += 10) {
    // Each repeat sets v to 2 and then V to 1, and both merge into the single value v holding
    // dword 1.
    text += "[hkey_current_user\\k" + std::to_string(i) + "]\r\n\"v\"=dword:2\r\n\"V\"=dword:1\r\n";
  }
  const RegDocument doc = ParseRegedit(text, "t.reg");
  ASSERT_EQ(doc.sections.size(), 3000u);
  for (int i = 0; i < 3000; ++i) {
    const RegSection& section = doc.sections[static_cast<std::size_t>(i)];
    ASSERT_EQ(section.name, "HKEY_CURRENT_USER\\K" + std::to_string(i));
    if (i % 10 == 0) {
      ASSERT_EQ(section.values, (std::vector<RegValue>{{"v", kRegDword, {1, 0, 0, 0}}})) << i;
    } else {
      ASSERT_TRUE(section.values.empty()) << i;
    }
  }
}

TEST(RegeditFormat, AnEmptyFileIsAnEmptyRegistry) {
  EXPECT_TRUE(ParseRegedit("", "t.reg").sections.empty());
}

struct DamagedCase {
  const char* label;
  const char* text;
  int line;
};

class RegeditDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(RegeditDamaged, NamesTheFileAndLine) {
  try {
    ParseRegedit(GetParam().text, "/home/u/.config/kestrava/registry.reg");
    FAIL() << "parsed a damaged file";
  } catch (const RegFileDamaged& e) {
    EXPECT_EQ(e.Line(), GetParam().line);
    EXPECT_FALSE(e.Reason().empty());
    std::string prefix =
        "/home/u/.config/kestrava/registry.reg line " + std::to_string(GetParam().line) + ": ";
    // rfind at position 0 checks that the message starts with the file, the line and a colon, and
    // a reason must follow.
    EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
    EXPECT_GT(std::string(e.what()).size(), prefix.size()) << "no reason given";
  }
}

#define K "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n"
// Only the REGEDIT4 header is accepted, deletion entries are refused, a dword takes at most eight
// hex digits and a hex byte at most two; a bad byte on a continued line is reported on that line,
// 5, while a continuation with nothing after it points to the value's first line, 4.
INSTANTIATE_TEST_SUITE_P(
    Files, RegeditDamaged,
    ::testing::Values(DamagedCase{"no_header", "[HKEY_CURRENT_USER\\K]\r\n", 1},
                      DamagedCase{"unicode_header", "Windows Registry Editor Version 5.00\r\n", 1},
                      DamagedCase{"binary_junk", "\x01\x02\x03", 1},
                      DamagedCase{"value_before_key", "REGEDIT4\r\n\r\n\"a\"=\"b\"\r\n", 3},
                      DamagedCase{"unclosed_key", "REGEDIT4\r\n[HKEY_CURRENT_USER\\K\r\n", 2},
                      DamagedCase{"empty_key", "REGEDIT4\r\n[]\r\n", 2},
                      DamagedCase{"unquoted_name", K "a=\"b\"\r\n", 4},
                      DamagedCase{"no_equals", K "\"a\" \"b\"\r\n", 4},
                      DamagedCase{"open_name", K "\"a=\"b\r\n", 4},
                      DamagedCase{"open_text", K "\"a\"=\"b\r\n", 4},
                      DamagedCase{"bad_escape", K "\"a\"=\"b\\n\"\r\n", 4},
                      DamagedCase{"text_then_junk", K "\"a\"=\"b\" c\r\n", 4},
                      DamagedCase{"unknown_type", K "\"a\"=qword:1\r\n", 4},
                      DamagedCase{"deletion_entry", K "\"a\"=-\r\n", 4},
                      DamagedCase{"dword_too_long", K "\"a\"=dword:123456789\r\n", 4},
                      DamagedCase{"dword_empty", K "\"a\"=dword:\r\n", 4},
                      DamagedCase{"dword_not_hex", K "\"a\"=dword:0000001g\r\n", 4},
                      DamagedCase{"hex_not_hex", K "\"a\"=hex:01,zz\r\n", 4},
                      DamagedCase{"hex_three_digits", K "\"a\"=hex:123\r\n", 4},
                      DamagedCase{"hex_empty_byte", K "\"a\"=hex:01,,02\r\n", 4},
                      DamagedCase{"hex_bad_type", K "\"a\"=hex(x):01\r\n", 4},
                      DamagedCase{"hex_type_unclosed", K "\"a\"=hex(2:01\r\n", 4},
                      DamagedCase{"bad_continuation", K "\"a\"=hex:01,\\\r\n  02,q3\r\n", 5},
                      DamagedCase{"continuation_at_end", K "\"a\"=hex:01,\\\r\n", 4},
                      DamagedCase{"seventh_line",
                                  K "\"a\"=\"1\"\r\n\r\n; note\r\n\"b\"=dword:x\r\n", 7}),
    [](const auto& p) { return std::string(p.param.label); });
#undef K

}  // namespace
}  // namespace kestrava::settings
