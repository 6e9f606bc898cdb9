#pragma once

// The program's version: sent with every login, shown in the window title
// (in the user's decimal notation) and kept in the settings file.

namespace kestrava::settings {

inline constexpr double kVersion = 1.2;

}  // namespace kestrava::settings
