#pragma once

// Reading window properties: requests go out first and replies are taken
// later, so several properties cost one round trip.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/x11/x11_display.h"

namespace kestrava::x11 {

struct PropertyValue {
  xcb_atom_t type = XCB_ATOM_NONE;
  int format = 0;     // 8, 16 or 32
  std::string bytes;  // the value as sent, at most the requested length
};

xcb_get_property_cookie_t RequestProperty(const Display& display, xcb_window_t window,
                                          xcb_atom_t property, std::uint32_t maxBytes);

// The property's value; nothing when the window or the property does not
// exist, or the reply is malformed. Throws when the connection is lost.
std::optional<PropertyValue> TakeProperty(const Display& display, xcb_get_property_cookie_t cookie);

// A 32-bit property read as a list of window ids; empty when absent or when
// it holds anything other than 32-bit items.
std::vector<xcb_window_t> WindowList(const std::optional<PropertyValue>& value);

}  // namespace kestrava::x11
