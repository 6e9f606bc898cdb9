/*
 * Gives the capture benchmarks a real window to grab and a picture to fill it. ScenePicture draws
 * a deterministic scene. The BenchWindow constructor connects to the X display, uploads that
 * picture into a 24-bit pixmap in bands that fit the request limit, and sets the pixmap as the
 * window's background so the server repaints it. It then maps the window and waits until it is
 * viewable before focusing it. The destructor destroys the window and closes the connection.
 */
#include "bench_window.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrava::bench {
namespace {

// xcb reply structures are allocated with malloc, so Reply frees them with free when it goes out
// of scope.
struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

}  // namespace

Bitmap ScenePicture(int width, int height) {
  Bitmap picture(width, height);
  // The seed is fixed and the xorshift steps below are deterministic, so every run and every size
  // gets the same picture.
  std::uint32_t noise = 0x2545F491u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      // The grain is the low four bits shifted down by 8, so it falls in -8..7.
      const int grain = static_cast<int>(noise & 15) - 8;
      // Sky-like gradient above, a textured floor below, blocky objects.
      const bool floor = y > height / 2;
      // The picture is cut into 96x64 cells; a cell whose column and row numbers add up to a
      // multiple of 5 becomes a flat object, as at cell (0,0) in the top-left corner.
      const bool object = ((x / 96) + (y / 64)) % 5 == 0;
      // std::max(height, 1) and std::max(width, 1) keep the gradients from dividing by zero on an
      // empty picture; blue runs from 120 at the top toward 220 at the bottom.
      int blue = floor ? 60 + ((x ^ y) & 31) : 120 + y * 100 / std::max(height, 1);
      int green = floor ? 90 + ((x * 3 + y) & 63) : 80 + y * 60 / std::max(height, 1);
      int red = floor ? 70 + ((y * 5) & 31) : 40 + x * 80 / std::max(width, 1);
      if (object) {
        blue = 30;
        green = 160;
        red = 200;
      }
      picture.SetPixel(x, y,
                       Rgb{static_cast<std::uint8_t>(std::clamp(red + grain, 0, 255)),
                           static_cast<std::uint8_t>(std::clamp(green + grain, 0, 255)),
                           static_cast<std::uint8_t>(std::clamp(blue + grain, 0, 255))});
    }
  }
  return picture;
}

BenchWindow::BenchWindow(const std::string& className, const Bitmap& picture) {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    throw std::runtime_error("cannot connect to the X display in $DISPLAY");
  }
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Walks the roots iterator to the screen number xcb_connect chose from the display name,
  // stopping early if fewer screens are listed.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  screen_ = screens.data;
  // The pixmap and put_image below are hard-coded to depth 24, so any other root depth is refused
  // up front.
  if (screen_->root_depth != 24) throw std::runtime_error("the benchmark needs a 24-bit screen");

  const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
  xcb_create_pixmap(connection_, 24, pixmap, screen_->root,
                    static_cast<std::uint16_t>(picture.Width()),
                    static_cast<std::uint16_t>(picture.Height()));
  UploadPicture(pixmap, picture);

  window_ = xcb_generate_id(connection_);
  // The server paints this pixmap as the window's background on every expose, so the picture stays
  // on screen with no drawing code here.
  const std::uint32_t values[] = {pixmap};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0,
                    static_cast<std::uint16_t>(picture.Width()),
                    static_cast<std::uint16_t>(picture.Height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen_->root_visual, XCB_CW_BACK_PIXMAP, values);
  // Freeing right away is allowed: the window keeps its background pixmap after the id is
  // released.
  xcb_free_pixmap(connection_, pixmap);
  // WM_CLASS: instance name and class name, each ending in a zero byte.
  const std::string wmClass = std::string("kestrava-bench") + '\0' + className + '\0';
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS,
                      XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(wmClass.size()),
                      wmClass.data());
  xcb_map_window(connection_, window_);
  xcb_flush(connection_);

  // Polls the map state up to 200 times, 10 ms apart, so the window gets about two seconds to
  // become viewable before the constructor throws.
  for (int attempt = 0; attempt < 200; ++attempt) {
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window_), nullptr));
    if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
      // A zero width and height clear the whole window, which repaints it from the background
      // pixmap once it is viewable.
      xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
      Focus();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the benchmark window did not appear");
}

BenchWindow::~BenchWindow() {
  // This check matters when the connection failed in the constructor and connection_ was reset to
  // null.
  if (connection_ == nullptr) return;
  if (window_ != XCB_WINDOW_NONE) xcb_destroy_window(connection_, window_);
  // Flushes so the destroy request goes out before the connection closes.
  xcb_flush(connection_);
  xcb_disconnect(connection_);
}

void BenchWindow::Focus() {
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_NONE, window_, XCB_CURRENT_TIME);
  // The get_input_focus round trip makes the server handle the set_input_focus request before
  // Focus returns; the reply itself is only freed.
  Reply<xcb_get_input_focus_reply_t> sync(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void BenchWindow::UploadPicture(xcb_pixmap_t pixmap, const Bitmap& picture) {
  const xcb_gcontext_t gc = xcb_generate_id(connection_);
  xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
  // 24-bit pixels travel as 32-bit words, blue in the low byte on the
  // little-endian servers this runs on: the bitmap's own rows. Requests are
  // cut into bands of rows below the server's request limit.
  const std::size_t limit = xcb_get_maximum_request_length(connection_) * 4u - 64u;
  const std::size_t rowBytes = picture.Stride();
  // For example, a limit of 262076 bytes with 7680-byte rows gives bands of 34 rows; a row wider
  // than the limit still gets bands of one row.
  const int bandRows = static_cast<int>(std::max<std::size_t>(1, limit / rowBytes));
  for (int top = 0; top < picture.Height(); top += bandRows) {
    const int rows = std::min(bandRows, picture.Height() - top);
    // Each band sends rows * Stride() bytes starting at Row(top), which relies on the bitmap's
    // rows being contiguous at that stride.
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                  static_cast<std::uint16_t>(picture.Width()), static_cast<std::uint16_t>(rows), 0,
                  static_cast<std::int16_t>(top), 0, 24,
                  static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                  picture.Row(top));
  }
  xcb_free_gc(connection_, gc);
  xcb_flush(connection_);
}

}  // namespace kestrava::bench
