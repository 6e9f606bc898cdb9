#pragma once

// Whether an X11 session can be reached, checked before the toolkit starts,
// which would otherwise abort with a core dump when it finds no display.

#include <optional>
#include <string>

namespace kestrava::ui {

// Nothing when the display named by DISPLAY accepts a connection; else the
// one line to print, e.g. "kestrava: needs an X11 session (DISPLAY is not set)".
std::optional<std::string> MissingX11Session();

}  // namespace kestrava::ui
