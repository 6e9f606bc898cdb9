#pragma once

// The window system of an X11 desktop (also XWayland), spoken to through
// xcb.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "capture/window_system.h"
#include "capture/x11/screen_reader.h"

namespace kestrava {

namespace x11 {
class Display;
}

using X11Options = x11::ScreenReadOptions;

class X11WindowSystem final : public WindowSystem {
 public:
  struct OpenResult {
    std::unique_ptr<X11WindowSystem> windowSystem;  // null on failure
    std::string error;                              // why, for the user
  };

  // Connects to `displayName`, or to $DISPLAY when it is empty. Never
  // throws for a missing or unreachable display: the result says why.
  static OpenResult Open(const std::string& displayName = "", const X11Options& options = {});

  ~X11WindowSystem() override;

  WindowId ForegroundWindow() override;
  std::string WindowTitle(WindowId window) override;
  std::string ClassName(WindowId window) override;
  WindowNames Names(WindowId window) override;
  WindowId FindWindowByClass(const std::string& className) override;
  std::optional<Rect> ClientRect(WindowId window) override;
  bool CopyScreen(const Rect& area, Bitmap& target, int x, int y) override;
  bool CopyScreenInBands(const Rect& area, Bitmap& target, int x, int y,
                         const std::function<void(int rows)>& rowsFinal) override;
  PixelAllocator FrameAllocator() override { return reader_->FrameAllocator(); }

  // The display actually connected to, as named in messages.
  const std::string& DisplayName() const;
  bool UsesSharedMemory() const { return reader_->UsesSharedMemory(); }
  std::size_t SharedBytes() const { return reader_->SharedBytes(); }
  std::size_t DirectReads() const { return reader_->DirectReads(); }

 private:
  X11WindowSystem(std::unique_ptr<x11::Display> display, const X11Options& options);

  // Every call starts here: a lost connection is an error, and whatever
  // queued up since the last call is dropped.
  void BeginCall();
  WindowId FocusedWindow(xcb_get_input_focus_cookie_t focusCookie);
  bool Exists(WindowId window);

  std::unique_ptr<x11::Display> display_;
  std::unique_ptr<x11::ScreenReader> reader_;
  // The manager's check window as last found, or 0: a guess that lets the
  // check of the next call go out with that call's own requests. Each call
  // still checks in full, so a manager that quit or started meanwhile is
  // seen.
  xcb_window_t checkWindow_ = XCB_WINDOW_NONE;
};

}  // namespace kestrava
