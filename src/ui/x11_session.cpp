/*
 * Checks that DISPLAY is set and that an xcb connection to it opens, returning the line to print
 * for the first check that fails.
 */
#include "ui/x11_session.h"

#include <xcb/xcb.h>
#include <cstdlib>

namespace kestrava::ui {

std::optional<std::string> MissingX11Session() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    return std::string("kestrava: needs an X11 session (DISPLAY is not set)");
  }
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  // xcb_connect hands back a connection object even when it fails, so the error is read first and
  // the object freed either way.
  const bool failed = xcb_connection_has_error(connection) != 0;
  xcb_disconnect(connection);
  if (failed) {
    return "kestrava: needs an X11 session (cannot open display \"" + std::string(display) + "\")";
  }
  return std::nullopt;
}

}  // namespace kestrava::ui
