#pragma once

// A window's title and class name as the grab compares them: 8-bit text
// (UTF-8 here) cut to 255 bytes, as a 256-byte zero-terminated buffer would
// hold it.

#include <xcb/xcb.h>

#include <string>
#include <string_view>

#include "capture/x11/x11_display.h"

namespace kestrava::x11 {

inline constexpr std::size_t kMaxTextBytes = 255;

// _NET_WM_NAME when the window has one, else WM_NAME; empty for a window
// without either or a window that is gone.
std::string ReadTitle(const Display& display, xcb_window_t window);
// The same in two steps, so it can share a round trip with other requests.
// Every request must be taken.
struct TitleRequest {
  xcb_get_property_cookie_t netWmName;
  xcb_get_property_cookie_t wmName;
};
TitleRequest RequestTitle(const Display& display, xcb_window_t window);
std::string TakeTitle(const Display& display, TitleRequest request);

// The class part (second string) of WM_CLASS; empty when absent or gone.
std::string ReadClassName(const Display& display, xcb_window_t window);
// The same in two steps, so many windows can be asked in one round trip.
// Every request must be taken.
xcb_get_property_cookie_t RequestClassName(const Display& display, xcb_window_t window);
std::string TakeClassName(const Display& display, xcb_get_property_cookie_t cookie);

// The pieces, for tests and for the readers above.
std::string CutText(std::string_view bytes);           // up to the first NUL, at most 255 bytes
std::string Latin1ToUtf8(std::string_view latin1);     // WM_NAME of type STRING is Latin-1
std::string_view ClassPart(std::string_view wmClass);  // "instance\0class\0" -> "class"

}  // namespace kestrava::x11
