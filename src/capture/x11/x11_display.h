#pragma once

// One connection to an X server: opening it with a message a user can act
// on, the atoms the window system layer asks about, and the check that turns
// a lost connection into an error.

#include <xcb/xcb.h>

#include <memory>
#include <string>

namespace kestrava::x11 {

struct Atoms {
  xcb_atom_t netActiveWindow = XCB_ATOM_NONE;
  xcb_atom_t netClientListStacking = XCB_ATOM_NONE;
  xcb_atom_t netSupportingWmCheck = XCB_ATOM_NONE;
  xcb_atom_t netWmName = XCB_ATOM_NONE;
  xcb_atom_t utf8String = XCB_ATOM_NONE;
  xcb_atom_t wmState = XCB_ATOM_NONE;
};

class Display {
 public:
  // Connects to `name`, or to $DISPLAY when `name` is empty. Returns null and
  // a message in `error` when there is no X server to talk to.
  static std::unique_ptr<Display> Open(const std::string& name, std::string& error);

  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  xcb_connection_t* Connection() const { return connection_; }
  const xcb_screen_t& Screen() const { return *screen_; }
  xcb_window_t Root() const { return screen_->root; }
  const Atoms& atoms() const { return atoms_; }
  const std::string& Name() const { return name_; }

  // Throws WindowSystemError when the server has gone away; every operation
  // calls this after a missing reply to tell "no such window" from "no
  // server".
  void ThrowIfLost() const;
  bool Lost() const { return xcb_connection_has_error(connection_) != 0; }

  // Drops whatever queued up as events (errors of requests nobody waits
  // for); nothing here selects events, so nothing of interest is lost.
  void DiscardEvents() const;

 private:
  Display(xcb_connection_t* connection, const xcb_screen_t* screen, std::string name);

  xcb_connection_t* connection_;
  const xcb_screen_t* screen_;
  std::string name_;
  Atoms atoms_;
};

}  // namespace kestrava::x11
