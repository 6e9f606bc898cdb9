// The HTTP side's small parts: the caps on a request's head, the log line,
// entity tags and the command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/command_line.h"
#include "service/web/replies.h"
#include "service/web/request_head_guard.h"
#include "service/web/request_log.h"

namespace kestrava::service {
namespace {

// Feeds a head to a guard; true when every byte was accepted.
bool Accepts(const std::string& head, const RequestHeadLimits& limits = {}) {
  // A new guard is reset before the first byte and fed one character at a time; the first refused
  // byte ends the check, so a head is refused as soon as any cap is crossed, not only once it is
  // complete.
  RequestHeadGuard guard(limits);
  guard.Reset();
  for (const char c : head) {
    if (!guard.Accept(c)) return false;
  }
  return true;
}

TEST(ServiceRequestHeadGuardTest, AcceptsOrdinaryHeads) {
  EXPECT_TRUE(Accepts("GET /cam/bob.jpg HTTP/1.1\r\nHost: x\r\nRange: bytes=0-99\r\n\r\n"));
  // A 5000-byte header named X-Range passes, so the Range line cap applies only to a header named
  // Range, not to names that merely contain it.
  EXPECT_TRUE(Accepts("GET / HTTP/1.1\r\nX-Range: " + std::string(5000, 'r') + "\r\n\r\n"));
  // An 8000-byte cookie passes, so the default maxBytes is larger than this head of 8028 bytes.
  EXPECT_TRUE(Accepts("GET / HTTP/1.1\r\nCookie: " + std::string(8000, 'c') + "\r\n\r\n"));
}

TEST(ServiceRequestHeadGuardTest, RefusesHeadsPastTheCaps) {
  const RequestHeadLimits limits;
  // There is no closing blank line: the head is maxBytes plus the 19-byte prefix, so the guard
  // must refuse while still reading it.
  EXPECT_FALSE(Accepts("GET / HTTP/1.1\r\nX: " + std::string(limits.maxBytes, 'x')));
  std::string manyLines = "GET / HTTP/1.1\r\n";
  // The request line plus maxLines header lines gives maxLines + 1 lines, one past the cap.
  for (std::size_t i = 0; i < limits.maxLines; ++i) manyLines += "X: y\r\n";
  EXPECT_FALSE(Accepts(manyLines));
  // Any case of the name; the line's length counts, not the header's count.
  EXPECT_FALSE(Accepts("GET / HTTP/1.1\r\nrAnGe: bytes=" + std::string(200, '0')));
  // The line starts at 16 bytes, grows by four, and stops at the first length not below
  // maxRangeLineBytes, so many short ranges reach the cap.
  std::string ranges = "Range: bytes=0-1";
  while (ranges.size() < limits.maxRangeLineBytes) ranges += ",0-1";
  EXPECT_FALSE(Accepts("GET / HTTP/1.1\r\n" + ranges + "\r\n\r\n"));
}

TEST(ServiceRequestHeadGuardTest, StartsAfreshForEachHead) {
  RequestHeadLimits limits;
  // The head below is 27 bytes and three rounds total 81, so if Reset kept the count, the second
  // round would pass 40 and fail.
  limits.maxBytes = 40;
  RequestHeadGuard guard(limits);
  const std::string head = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  for (int round = 0; round < 3; ++round) {
    guard.Reset();
    for (const char c : head) ASSERT_TRUE(guard.Accept(c)) << round;
  }
}

TEST(ServiceRequestLogTest, OneLineWithoutQueryOrControlBytes) {
  RequestLogEntry entry;
  entry.unixMs = 1714564800123;
  entry.client = "127.0.0.1";
  entry.method = "GET";
  entry.path = "/cam/bob.jpg";
  entry.status = 200;
  entry.bytes = 1234;
  entry.milliseconds = 0.44;
  // The time is unixMs as UTC with milliseconds, and 0.44 ms is printed with one decimal as 0.4ms.
  EXPECT_EQ(RequestLogLine(entry),
            "2024-05-01T12:00:00.123Z 127.0.0.1 GET /cam/bob.jpg 200 1234 0.4ms\n");
  // A decoded path may hold anything a client sent.
  entry.path = "/a b\n2024 fake line%\x7f\xc3";
  // An empty method is logged as "-", and the path's space, line break, percent sign and bytes
  // outside printable ASCII become %XX with upper-case hex, so this path cannot start a forged
  // second line.
  entry.method = "";
  EXPECT_EQ(RequestLogLine(entry),
            "2024-05-01T12:00:00.123Z 127.0.0.1 - /a%20b%0A2024%20fake%20line%25%7F%C3 200 1234 "
            "0.4ms\n");
}

// Weak comparison over a comma-separated list: a W/ prefix is ignored, * matches any tag, an empty
// header matches none, and both the quotes and the full length must agree.
TEST(ServiceEtagMatchesTest, ComparesTheListWeakly) {
  EXPECT_TRUE(EtagMatches("\"ab-1\"", "\"ab-1\""));
  EXPECT_TRUE(EtagMatches("\"x\", \"ab-1\"", "\"ab-1\""));
  EXPECT_TRUE(EtagMatches("W/\"ab-1\"", "\"ab-1\""));
  EXPECT_TRUE(EtagMatches("*", "\"ab-1\""));
  EXPECT_FALSE(EtagMatches("", "\"ab-1\""));
  EXPECT_FALSE(EtagMatches("\"ab-12\"", "\"ab-1\""));
  EXPECT_FALSE(EtagMatches("ab-1", "\"ab-1\""));
}

CommandLineResult Parse(std::vector<std::string_view> arguments) {
  return ParseCommandLine(arguments);
}

TEST(ServiceCommandLineTest, ServesWithDefaults) {
  const CommandLineResult result = Parse({});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.line.command, CommandLine::Command::kServe);
  EXPECT_EQ(result.line.host, "127.0.0.1");
  EXPECT_EQ(result.line.port, 8080);
  EXPECT_EQ(result.line.dataFolder, std::nullopt);
  EXPECT_EQ(result.line.minimumVersion, std::nullopt);
}

TEST(ServiceCommandLineTest, ReadsEveryOption) {
  // Both --opt value and --opt=value are read; the IPv6 host loses its brackets, port 0 is
  // allowed, a comma in the version reads as a dot, and 0.5 seconds becomes 500 ms.
  const CommandLineResult result =
      Parse({"--listen", "[::1]:0", "--data=/srv/cams", "--min-version", "1,3", "--threads", "64",
             "--request-timeout", "0.5", "--login-window=2"});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.line.host, "::1");
  EXPECT_EQ(result.line.port, 0);
  EXPECT_EQ(result.line.dataFolder, std::filesystem::path("/srv/cams"));
  EXPECT_EQ(result.line.minimumVersion->Text(), "1.3");
  EXPECT_EQ(result.line.threads, 64u);
  EXPECT_EQ(result.line.requestTimeout, std::chrono::milliseconds(500));
  EXPECT_EQ(result.line.loginWindow, std::chrono::seconds(2));
}

TEST(ServiceCommandLineTest, ReadsTheAccountCommands) {
  CommandLineResult result = Parse({"add-user", "bob", "--data", "d"});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.line.command, CommandLine::Command::kAddUser);
  EXPECT_EQ(result.line.userName, "bob");
  EXPECT_EQ(result.line.dataFolder, std::filesystem::path("d"));
  result = Parse({"add-users"});
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.line.command, CommandLine::Command::kAddUsers);
  EXPECT_EQ(Parse({"--version"}).line.command, CommandLine::Command::kVersion);
  // --help wins even when it comes after other options.
  EXPECT_EQ(Parse({"--data", "x", "--help"}).line.command, CommandLine::Command::kHelp);
}

TEST(ServiceCommandLineTest, RefusesBadArgumentsWithOneLine) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"--bogus"},
      {"serve"},
      {"--listen"},
      {"--listen", "8080"},
      {"--listen", "host:"},
      {"--listen", "host:65536"},
      {"--listen", "::1:80"},
      {"--listen", ":80"},
      {"--min-version", "new"},
      {"--threads", "0"},
      {"--threads", "many"},
      {"--request-timeout", "0"},
      {"--request-timeout", "-1"},
      {"--login-window", "nan"},
      {"--data="},
      {"add-user"},
      {"add-user", "--data", "x"},
      {"add-user", "bob", "--listen", "127.0.0.1:1"},
      {"add-users", "extra"},
  };
  for (const auto& arguments : cases) {
    const CommandLineResult result = Parse(arguments);
    EXPECT_NE(result.error, "") << arguments.front();
    // Besides being present, every error must fit on one line, with no newline anywhere in it.
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace kestrava::service
