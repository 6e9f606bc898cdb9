/*
 * Opens the X connection and turns each way it can fail into a message a user can act on. Open
 * picks the name, connects and finds the requested screen before it builds a Display, whose
 * constructor interns all atoms in one round trip. Afterwards ThrowIfLost turns a dead connection
 * into WindowSystemError, DiscardEvents empties the queue, and the destructor disconnects.
 */
#include "capture/x11/x11_display.h"

#include <cstdlib>
#include <iterator>
#include <string_view>
#include <utility>

#include "capture/window_system.h"
#include "capture/x11/xcb_owned.h"

namespace kestrava::x11 {
namespace {

// getenv gives null for an unset variable, so an unset variable and one set to empty both read as
// "" here, and Open treats them alike.
std::string EnvOrEmpty(const char* variable) {
  const char* value = std::getenv(variable);
  return value ? value : "";
}

// Maps an xcb_connection_has_error code to a reason; codes without a case of their own, such as a
// refused connection, fall to the catch-all.
std::string ConnectFailure(const std::string& name, int code) {
  std::string reason;
  switch (code) {
    case XCB_CONN_CLOSED_PARSE_ERR:
      reason = "not a valid display name";
      break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
      reason = "the display has no such screen";
      break;
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
      reason = "out of memory";
      break;
    default:
      reason = "no X server answered, or it refused the connection";
      break;
  }
  return "Cannot open X11 display '" + name + "' (" + reason + ")";
}

// Walks the setup's screen list, counting from 0. A number at or past the screen count gives
// nullptr, e.g. screen 1 on a server with one screen.
const xcb_screen_t* NthScreen(xcb_connection_t* connection, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
    if (i == number) return it.data;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<Display> Display::Open(const std::string& name, std::string& error) {
  std::string target = name;
  if (target.empty()) {
    target = EnvOrEmpty("DISPLAY");
    if (target.empty()) {
      // WAYLAND_DISPLAY only picks the wording: both branches fail, since without DISPLAY there is
      // nothing to connect to.
      if (!EnvOrEmpty("WAYLAND_DISPLAY").empty()) {
        error =
            "Window capture needs X11: this Wayland session has no X11 display "
            "(XWayland is not running, DISPLAY is not set)";
      } else {
        error = "Window capture needs an X11 session (DISPLAY is not set)";
      }
      return nullptr;
    }
  }

  int screenNumber = 0;
  // xcb_connect writes the screen number the name asks for, e.g. 1 for ":0.1", or 0 when the name
  // gives none.
  xcb_connection_t* connection = xcb_connect(target.c_str(), &screenNumber);
  if (const int code = xcb_connection_has_error(connection); code != 0) {
    // A failed connection is still an object that must be given back.
    xcb_disconnect(connection);
    error = ConnectFailure(target, code);
    return nullptr;
  }
  const xcb_screen_t* screen = NthScreen(connection, screenNumber);
  if (screen == nullptr) {
    xcb_disconnect(connection);
    error = ConnectFailure(target, XCB_CONN_CLOSED_INVALID_SCREEN);
    return nullptr;
  }

  // new rather than make_unique, because the constructor is private.
  std::unique_ptr<Display> display(new Display(connection, screen, target));
  if (display->Lost()) {
    error = "Lost the connection to the X11 display '" + target + "' while setting it up";
    return nullptr;
  }
  return display;
}

Display::Display(xcb_connection_t* connection, const xcb_screen_t* screen, std::string name)
    : connection_(connection), screen_(screen), name_(std::move(name)) {
  // All names in one round trip. Interning creates missing atoms, which
  // is harmless and lets a later window manager's properties match.
  const std::pair<std::string_view, xcb_atom_t*> wanted[] = {
      {"_NET_ACTIVE_WINDOW", &atoms_.netActiveWindow},
      {"_NET_CLIENT_LIST_STACKING", &atoms_.netClientListStacking},
      {"_NET_SUPPORTING_WM_CHECK", &atoms_.netSupportingWmCheck},
      {"_NET_WM_NAME", &atoms_.netWmName},
      {"UTF8_STRING", &atoms_.utf8String},
      {"WM_STATE", &atoms_.wmState},
  };
  xcb_intern_atom_cookie_t cookies[std::size(wanted)];
  for (std::size_t i = 0; i < std::size(wanted); ++i) {
    cookies[i] = xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(wanted[i].first.size()),
                                 wanted[i].first.data());
  }
  for (std::size_t i = 0; i < std::size(wanted); ++i) {
    // A null reply, from a server error or a lost connection, leaves the atom at XCB_ATOM_NONE;
    // Open's Lost check afterwards tells the lost case apart.
    if (auto reply = AwaitReply(connection_, xcb_intern_atom_reply, cookies[i])) {
      *wanted[i].second = reply->atom;
    }
  }
}

Display::~Display() {
  xcb_disconnect(connection_);
}

void Display::ThrowIfLost() const {
  if (Lost()) {
    throw WindowSystemError("Lost the connection to the X11 display '" + name_ + "'");
  }
}

void Display::DiscardEvents() const {
  while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
  }
}

}  // namespace kestrava::x11
