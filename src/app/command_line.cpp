#include "app/command_line.h"

#include <charconv>
#include <system_error>

namespace kestrava {

namespace {

constexpr const char* kUsage =
    "Usage: kestrava [--help | --version]\n"
    "Broadcasts the game in front to the Kestrava web site as a live game camera.\n"
    "Without options it opens its window; it needs an X11 session.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

CommandLineOutcome Fail(const std::string& line) {
  return CommandLineOutcome{.exitCode = 2, .err = "kestrava: " + line + "\n" + kUsage};
}

}  // namespace

std::string VersionText(double version) {
  // to_chars gives the shortest text that reads back as the same number and
  // ignores the locale, unlike printf.
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, version);
  if (error != std::errc()) return "?";
  return std::string(buffer, end);
}

CommandLineOutcome ParseCommandLine(const std::vector<std::string>& args, double version) {
  if (args.empty()) return CommandLineOutcome{.runProgram = true};
  // Every argument is checked before any is acted on: a mistyped option
  // beside --help is still a mistake to point out.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "--version") continue;
    if (!arg.empty() && arg[0] == '-') return Fail("unknown option '" + arg + "'");
    return Fail("unexpected argument '" + arg + "'");
  }
  if (args.front() == "--help") return CommandLineOutcome{.out = kUsage};
  return CommandLineOutcome{.out = "kestrava " + VersionText(version) + "\n"};
}

}  // namespace kestrava
