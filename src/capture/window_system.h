#pragma once

// What the grab needs of the window system, and nothing more. The X11
// backend lives in capture/x11/; tests of the grab logic use a fake.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "capture/bitmap.h"

namespace kestrava {

using WindowId = std::uint32_t;  // 0: no window

struct WindowNames {
  std::string title;
  std::string className;
};

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The window system went away or refused a request that cannot be taken as
// "no such window" (for example a lost connection to the X server).
class WindowSystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The window that has the user's input, or 0.
  virtual WindowId ForegroundWindow() = 0;
  // Title and class name as 8-bit text cut to 255 bytes; empty when the
  // window has none or is gone.
  virtual std::string WindowTitle(WindowId window) = 0;
  virtual std::string ClassName(WindowId window) = 0;
  // Both names of one window; a backend may ask for them in one go.
  virtual WindowNames Names(WindowId window) { return {WindowTitle(window), ClassName(window)}; }
  // The first top-level window of that class from the top of the stacking
  // order, or 0.
  virtual WindowId FindWindowByClass(const std::string& className) = 0;
  // The client rectangle in screen coordinates; nothing when the window is
  // gone or cannot be queried.
  virtual std::optional<Rect> ClientRect(WindowId window) = 0;
  // Copies the screen's pixels of `area` (screen coordinates) into `target`
  // at (x, y), clipped to `target`; screen pixels outside the screen read as
  // black. Returns false when the screen cannot be read.
  virtual bool CopyScreen(const Rect& area, Bitmap& target, int x, int y) = 0;
  // As CopyScreen, and whenever more rows of `target` from the top are
  // final, calls `rowsFinal` with their count (the counts grow), so a caller
  // can work on the first rows while later ones are still read. After a
  // true result every row is final, reported or not. A window system that
  // cannot tell copies everything first.
  virtual bool CopyScreenInBands(const Rect& area, Bitmap& target, int x, int y,
                                 const std::function<void(int rows)>& rowsFinal) {
    (void)rowsFinal;
    return CopyScreen(area, target, x, y);
  }
  // Memory for the frames that the copies go into, which the window system
  // may fill without a copy of its own; empty for the heap.
  virtual PixelAllocator FrameAllocator() { return {}; }
};

}  // namespace kestrava
