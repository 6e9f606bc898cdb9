/*
 * Parses the service's command line into a CommandLine, or into an error text to show with
 * UsageText. An optional add-user or add-users subcommand comes first. The remaining arguments are
 * long options, written as "--name=value" or "--name value" and checked in order; the first bad
 * one stops the parse. A subcommand accepts only --data, while --help and --version end the parse
 * wherever they stand.
 */
#include "service/command_line.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace kestrava::service {
namespace {

// Splits at the last colon so that an IPv6 host, which must then be bracketed, keeps its own
// colons. "[::1]:8080" gives host "::1" and port 8080, while "::1:8080" is refused. Port 0 is
// accepted.
bool ParseHostPort(std::string_view text, std::string& host, int& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view hostPart = text.substr(0, colon);
  const std::string_view portPart = text.substr(colon + 1);
  if (hostPart.front() == '[') {
    // At least one character must sit between the brackets, so "[]" is refused.
    if (hostPart.size() < 3 || hostPart.back() != ']') return false;
    hostPart = hostPart.substr(1, hostPart.size() - 2);
  } else if (hostPart.find(':') != std::string_view::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  int value = -1;
  const auto [end, error] =
      std::from_chars(portPart.data(), portPart.data() + portPart.size(), value);
  // An empty port, "80x" and anything past 65535 fail; "-1" parses but the range check stops it.
  if (error != std::errc() || end != portPart.data() + portPart.size() || value < 0 ||
      value > 65535) {
    return false;
  }
  host = std::string(hostPart);
  port = value;
  return true;
}

bool ParseSeconds(std::string_view text, std::chrono::milliseconds& duration) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
      seconds <= 0 || seconds > 86400) {
    return false;
  }
  // The value is rounded up to whole milliseconds, so 0.0001 seconds gives 1 ms, never 0.
  duration = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
  return true;
}

}  // namespace

CommandLineResult ParseCommandLine(std::span<const std::string_view> arguments) {
  CommandLineResult result;
  CommandLine& line = result.line;
  // Every error path returns through this lambda, which hands back a copy of result with the error
  // set and whatever was parsed so far.
  auto fail = [&](std::string error) {
    result.error = std::move(error);
    return result;
  };

  std::size_t next = 0;
  if (!arguments.empty() && arguments[0] == "add-user") {
    line.command = CommandLine::Command::kAddUser;
    // NAME must come directly after the subcommand and cannot start with "-", so "add-user --data
    // x" is refused instead of taking "--data" as a name.
    if (arguments.size() < 2 || arguments[1].starts_with("-")) return fail("add-user needs a NAME");
    line.userName = std::string(arguments[1]);
    next = 2;
  } else if (!arguments.empty() && arguments[0] == "add-users") {
    line.command = CommandLine::Command::kAddUsers;
    next = 1;
  }
  // Serving holds only when no subcommand matched and the command is still kServe.
  const bool serving = line.command == CommandLine::Command::kServe;

  for (std::size_t i = next; i < arguments.size(); ++i) {
    std::string_view option = arguments[i];
    if (option == "--help" || option == "-h") {
      line.command = CommandLine::Command::kHelp;
      return result;
    }
    if (option == "--version") {
      line.command = CommandLine::Command::kVersion;
      return result;
    }
    if (!option.starts_with("--"))
      return fail("unexpected argument \"" + std::string(option) + "\"");
    std::string_view value;
    bool hasValue = false;
    if (const std::size_t equals = option.find('='); equals != std::string_view::npos) {
      value = option.substr(equals + 1);
      option = option.substr(0, equals);
      hasValue = true;
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
      hasValue = true;
    }
    const std::string name(option);
    const bool known = option == "--data" || option == "--listen" || option == "--min-version" ||
                       option == "--threads" || option == "--request-timeout" ||
                       option == "--login-window";
    // The checks run in this order: unknown name, then missing value, then an option the
    // subcommand does not allow.
    if (!known) return fail("unknown option " + name);
    if (!hasValue) return fail(name + " needs a value");
    if (!serving && option != "--data") return fail(name + " applies only when serving");

    if (option == "--data") {
      if (value.empty()) return fail("--data needs a folder");
      line.dataFolder = std::filesystem::path(value);
    } else if (option == "--listen") {
      if (!ParseHostPort(value, line.host, line.port)) {
        return fail("--listen takes HOST:PORT, for example 127.0.0.1:8080");
      }
    } else if (option == "--min-version") {
      // line.minimumVersion tests false when the text is not a version.
      line.minimumVersion = ClientVersion::Parse(value);
      if (!line.minimumVersion) return fail("--min-version takes a number such as 1.2");
    } else if (option == "--threads") {
      std::size_t threads = 0;
      // The value is parsed as an unsigned size, so "-1" already fails in from_chars, and 0 or
      // more than 10000 is refused.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
      if (error != std::errc() || end != value.data() + value.size() || threads < 1 ||
          threads > 10000) {
        return fail("--threads takes a number from 1 to 10000");
      }
      line.threads = threads;
    } else if (option == "--request-timeout") {
      if (!ParseSeconds(value, line.requestTimeout)) {
        return fail("--request-timeout takes seconds, more than 0");
      }
    } else if (option == "--login-window") {
      if (!ParseSeconds(value, line.loginWindow)) {
        return fail("--login-window takes seconds, more than 0");
      }
    }
  }
  // Options not given keep CommandLine's starting values, and a repeated option overwrites the
  // earlier one.
  return result;
}

std::string UsageText() {
  return "Usage: kestrava-service [--listen HOST:PORT] [--data DIR] [--min-version X]\n"
         "                        [--threads N] [--request-timeout SECONDS] [--login-window "
         "SECONDS]\n"
         "       kestrava-service add-user NAME [--data DIR]   (password: one line on standard "
         "input)\n"
         "       kestrava-service add-users [--data DIR]       (lines \"NAME PASSWORD\" on "
         "standard input)\n"
         "       kestrava-service --help | --version\n"
         "\n"
         "Runs the Kestrava web service: the program's sign-in, uploads and game list, and\n"
         "the live cam pages.\n"
         "\n"
         "  --listen HOST:PORT        address to serve (default 127.0.0.1:8080; port 0: any free "
         "port)\n"
         "  --data DIR                database and gamelist.txt (default "
         "$XDG_DATA_HOME/kestrava-service,\n"
         "                            else ~/.local/share/kestrava-service)\n"
         "  --min-version X           programs below this version are told to upgrade\n"
         "  --threads N               connections served at once (default 512)\n"
         "  --request-timeout SECONDS time for a request's head, and the grace for its body and\n"
         "                            reply before a minimum rate applies (default 10)\n"
         "  --login-window SECONDS    window of the limits on failed sign-ins and sign-ups\n"
         "                            (10 per window; default 60)\n";
}

}  // namespace kestrava::service
