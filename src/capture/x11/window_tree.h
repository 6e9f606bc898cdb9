#pragma once

// Finding the window a user thinks of as "the window" among the frames a
// window manager wraps around it, and asking whether an EWMH window manager
// is there to tell us about the desktop.

#include <xcb/xcb.h>

#include "capture/x11/x11_display.h"

namespace kestrava::x11 {

// The child of the root that holds `window` (the window itself when it is
// one); 0 for the root or a window that is gone.
xcb_window_t TopLevelOf(const Display& display, xcb_window_t window);

// The client window in a top-level window: the nearest window carrying
// WM_STATE, looking at the top-level first and then down its tree. Without a
// window manager nobody sets WM_STATE, and the top-level itself is the client.
xcb_window_t ClientOf(const Display& display, xcb_window_t topLevel);

// ClientOf in two steps, so the first look at the top-level travels with
// other requests. A request must be taken or discarded.
struct ClientRequest {
  xcb_window_t topLevel = XCB_WINDOW_NONE;
  xcb_get_property_cookie_t state{};
  xcb_query_tree_cookie_t tree{};
};
ClientRequest RequestClientOf(const Display& display, xcb_window_t topLevel);
xcb_window_t TakeClientOf(const Display& display, const ClientRequest& request);
void DiscardClientOf(const Display& display, const ClientRequest& request);

// ClientOf(TopLevelOf(window)), where the first look at `window` answers both
// "is it a top-level" and "does it carry WM_STATE" in one round trip; 0 when
// `window` is the root or gone.
xcb_window_t ClientOfWindow(const Display& display, xcb_window_t window);

// The check window of a running EWMH window manager, or 0 when none runs:
// the root names a check window whose own _NET_SUPPORTING_WM_CHECK names
// itself. Properties a manager left behind when it quit do not count.
xcb_window_t EwmhCheckWindow(const Display& display);

// The same check in two steps, so its requests travel with others. `guess`
// is the check window found last time (or 0): its self-reference is asked
// at once, so a manager that still runs costs a single round trip. The
// guess only saves a request; the answer is the full check every time.
// Every request must be taken.
struct EwmhCheckRequest {
  xcb_get_property_cookie_t root{};
  xcb_get_property_cookie_t guessed{};
  xcb_window_t guess = XCB_WINDOW_NONE;
};
EwmhCheckRequest RequestEwmhCheck(const Display& display, xcb_window_t guess);
xcb_window_t TakeEwmhCheck(const Display& display, const EwmhCheckRequest& request);

}  // namespace kestrava::x11
