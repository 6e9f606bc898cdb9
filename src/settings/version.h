#pragma once

// The program's version: sent with every login, shown in the window title
// (in the user's decimal notation) and kept in the settings file. The number
// itself is the project's version in the top-level CMakeLists.txt, so that
// the packages and the program never disagree.

namespace kestrava::settings {

inline constexpr double kVersion = KESTRAVA_VERSION_NUMBER;

}  // namespace kestrava::settings
