/*
 * Sends GetProperty requests, later turns their replies into length-checked values, and reads
 * 32-bit values as window ids.
 */
#include "capture/x11/window_property.h"

#include <algorithm>
#include <cstring>

#include "capture/x11/xcb_owned.h"

namespace kestrava::x11 {

xcb_get_property_cookie_t RequestProperty(const Display& display, xcb_window_t window,
                                          xcb_atom_t property, std::uint32_t maxBytes) {
  // The length is counted in 32-bit units and rounded up: maxBytes 5 asks for 2 units, 8 bytes.
  return xcb_get_property(display.Connection(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                          (maxBytes + 3) / 4);
}

std::optional<PropertyValue> TakeProperty(const Display& display,
                                          xcb_get_property_cookie_t cookie) {
  auto [reply, error] = Await(display.Connection(), xcb_get_property_reply, cookie);
  if (!reply) {
    // No reply and no X error means the connection failed, which throws; a real error means the
    // window is gone.
    if (!error) display.ThrowIfLost();
    return std::nullopt;
  }
  if (reply->type == XCB_ATOM_NONE) return std::nullopt;
  if (reply->format != 8 && reply->format != 16 && reply->format != 32) return std::nullopt;

  // Trust the item count only as far as the reply really carries data.
  const std::size_t claimed = std::size_t{reply->value_len} * (reply->format / 8);
  // reply->length counts 4-byte units: value_len 3 at format 16 claims 6 bytes, length 2 carries
  // 8, so 6 are kept.
  const std::size_t carried = std::size_t{reply->length} * 4;
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return PropertyValue{reply->type, reply->format, std::string(data, std::min(claimed, carried))};
}

std::vector<xcb_window_t> WindowList(const std::optional<PropertyValue>& value) {
  if (!value || value->format != 32) return {};
  std::vector<xcb_window_t> windows(value->bytes.size() / sizeof(xcb_window_t));
  if (windows.empty()) return windows;
  std::memcpy(windows.data(), value->bytes.data(), windows.size() * sizeof(xcb_window_t));
  return windows;
}

}  // namespace kestrava::x11
