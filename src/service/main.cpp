// kestrava-service: the reference web service of the Kestrava program.

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "service/command_line.h"
#include "service/commands.h"

// Returns exit status 2 for unreadable arguments, printing the error followed by the usage text.
// Otherwise it returns the command's own status, or 1 when the command throws a std::exception,
// whose message is printed.
int main(int argc, char** argv) {
  using kestrava::service::CommandLine;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed = kestrava::service::ParseCommandLine(arguments);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "kestrava-service: %s\n%s", parsed.error.c_str(),
                 kestrava::service::UsageText().c_str());
    return 2;
  }
  try {
    switch (parsed.line.command) {
      case CommandLine::Command::kHelp:
        std::fputs(kestrava::service::UsageText().c_str(), stdout);
        return 0;
      case CommandLine::Command::kVersion:
        // Requires KESTRAVA_SERVICE_VERSION to be a string literal, which the compiler joins to
        // the prefix.
        std::puts("kestrava-service " KESTRAVA_SERVICE_VERSION);
        return 0;
      case CommandLine::Command::kAddUser:
        return kestrava::service::AddUser(parsed.line);
      case CommandLine::Command::kAddUsers:
        return kestrava::service::AddUsers(parsed.line);
      case CommandLine::Command::kServe:
        return kestrava::service::Serve(parsed.line);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kestrava-service: %s\n", error.what());
  }
  // Reached only after a caught exception, since every case of the switch returns.
  return 1;
}
