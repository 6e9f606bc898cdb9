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

// The check window of a running EWMH window manager, or 0 when none runs:
// the root names a check window whose own _NET_SUPPORTING_WM_CHECK names
// itself. Properties a manager left behind when it quit do not count.
xcb_window_t EwmhCheckWindow(const Display& display);

}  // namespace kestrava::x11
