// The arguments of build/kestrava: which ones open the windows, which print
// and end, and what each prints where with which exit code.

#include "app/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kestrava {
namespace {

// One row of the argument table. An out of "<usage>" stands for the usage text, which is checked
// by its first line and its --version entry rather than in full; an empty errFirstLine means
// standard error must be empty.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  bool runProgram;
  int exitCode;
  std::string out;
  std::string errFirstLine;  // the rest of standard error is the usage
  // gtest calls PrintTo for a parameter in failure messages, so a failing row is named by its case
  // name instead of being dumped field by field.
  friend void PrintTo(const ArgsCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(CommandLineTest, RunsOrPrintsAndEnds) {
  const ArgsCase& c = GetParam();
  // The version is passed in, so the Version rows expect "kestrava 1.2\n" from this 1.2.
  const CommandLineOutcome outcome = ParseCommandLine(c.args, 1.2);
  EXPECT_EQ(outcome.runProgram, c.runProgram);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  if (c.out == "<usage>") {
    // rfind with position 0 only looks at offset 0, so this holds only when out starts with the
    // usage line.
    EXPECT_EQ(outcome.out.rfind("Usage: kestrava [--help | --version]\n", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("  --version"), std::string::npos) << outcome.out;
  } else {
    EXPECT_EQ(outcome.out, c.out);
  }
  if (c.errFirstLine.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    // One line saying what is wrong, then the usage that shows what is right.
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), c.errFirstLine + "\n");
    // The leading "\n" requires the usage to come after the error line, not in place of it.
    EXPECT_NE(outcome.err.find("\nUsage: kestrava [--help | --version]\n"), std::string::npos)
        << outcome.err;
  }
}

// Each row is named by its name field, so names must be unique identifiers. The rows show that the
// first known option decides between --version and --help, and that an unknown option anywhere
// wins over --help with exit code 2.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        ArgsCase{"None", {}, true, 0, "", ""},
        ArgsCase{"Help", {"--help"}, false, 0, "<usage>", ""},
        ArgsCase{"Version", {"--version"}, false, 0, "kestrava 1.2\n", ""},
        ArgsCase{"FirstOfTwoKnownDecides", {"--version", "--help"}, false, 0, "kestrava 1.2\n", ""},
        ArgsCase{
            "UnknownOption", {"--verbose"}, false, 2, "", "kestrava: unknown option '--verbose'"},
        ArgsCase{"ShortHelpIsNotAnOption", {"-h"}, false, 2, "", "kestrava: unknown option '-h'"},
        ArgsCase{"QtOptionIsNotAccepted",
                 {"-platform", "offscreen"},
                 false,
                 2,
                 "",
                 "kestrava: unknown option '-platform'"},
        ArgsCase{"HelpWithAMistypedOption",
                 {"--help", "--verison"},
                 false,
                 2,
                 "",
                 "kestrava: unknown option '--verison'"},
        ArgsCase{"OptionWithAValue",
                 {"--version=2"},
                 false,
                 2,
                 "",
                 "kestrava: unknown option '--version=2'"},
        ArgsCase{
            "FileName", {"game.exe"}, false, 2, "", "kestrava: unexpected argument 'game.exe'"},
        ArgsCase{"EmptyArgument", {""}, false, 2, "", "kestrava: unexpected argument ''"}),
    [](const auto& param) { return std::string(param.param.name); });

// One version number and the text VersionText must make of it.
struct VersionCase {
  double version;
  const char* text;
};

class VersionTextTest : public ::testing::TestWithParam<VersionCase> {};

// 2.0 gives "2" with no fractional part; 10.1 gives "10.1", not a fixed count of digits and not
// the long binary expansion a double holds for it.
TEST_P(VersionTextTest, IsTheShortestDecimalWithAPoint) {
  EXPECT_EQ(VersionText(GetParam().version), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Numbers, VersionTextTest,
                         ::testing::Values(VersionCase{1.2, "1.2"}, VersionCase{2.0, "2"},
                                           VersionCase{1.25, "1.25"}, VersionCase{10.1, "10.1"}));

}  // namespace
}  // namespace kestrava
