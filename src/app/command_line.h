#pragma once

// What build/kestrava does with its arguments. Parsed before anything opens
// a display, so that --help and --version work in a terminal without an X11
// session; kept free of any toolkit so that it is tested headless.

#include <string>
#include <vector>

namespace kestrava {

struct CommandLineOutcome {
  bool runProgram = false;  // no arguments: open the windows as always
  int exitCode = 0;         // when the program does not run
  std::string out;          // for standard output
  std::string err;          // for standard error
};

// `args` are the arguments after the program name; `version` is
// settings::kVersion.
CommandLineOutcome ParseCommandLine(const std::vector<std::string>& args, double version);

// The version as "1.2", with a point whatever the user's locale says.
std::string VersionText(double version);

}  // namespace kestrava
