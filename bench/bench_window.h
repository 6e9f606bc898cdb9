#pragma once

// A stand-in game window for the benchmarks: a top-level window of a known
// class showing a picture, focused, on the display of $DISPLAY.

#include <xcb/xcb.h>

#include <string>

#include "capture/bitmap.h"

namespace kestrava::bench {

class BenchWindow {
 public:
  // Throws std::runtime_error when the display cannot be reached or the
  // window does not come up.
  BenchWindow(const std::string& className, const Bitmap& picture);
  ~BenchWindow();
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  xcb_window_t Id() const { return window_; }
  // Gives the window the input focus, which makes it the foreground window
  // on a display without a window manager.
  void Focus();

 private:
  void UploadPicture(xcb_pixmap_t pixmap, const Bitmap& picture);

  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = XCB_WINDOW_NONE;
};

// A picture with smooth areas, edges and fine texture, like a game scene,
// so that the encoder has realistic work; the same for every run.
Bitmap ScenePicture(int width, int height);

}  // namespace kestrava::bench
