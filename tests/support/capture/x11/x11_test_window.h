#pragma once

// Test kit for tests that need a real X server: a private Xvfb (with or
// without the openbox window manager), a connection of the test's own, and
// windows with a known class, title and picture.
//
// Every test that starts its own PrivateXServer is safe to run in parallel
// with anything else: nobody else draws on its screen or moves its focus.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/bitmap.h"

namespace kestrava::testkit {

using namespace std::chrono_literals;

// Polls `condition` every few milliseconds until it holds or `timeout` ends.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s);

class TestDisplay;

struct ServerOptions {
  int width = 640;
  int height = 480;
  // Xvfb offers 8, 15, 16, 24 and 30; at 8 the root visual is PseudoColor
  // unless trueColor is set.
  int depth = 24;
  bool trueColor = false;      // make the root visual TrueColor (Xvfb -cc 4)
  bool windowManager = false;  // start openbox and wait until it runs
};

// An Xvfb of the test's own, on a display number the server picks itself
// (-displayfd), so parallel tests never collide. Throws std::runtime_error
// when the server or the window manager does not come up.
class PrivateXServer {
 public:
  explicit PrivateXServer(const ServerOptions& options = {});
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  const std::string& DisplayName() const { return name_; }  // ":N"
  const ServerOptions& Options() const { return options_; }
  // Ends the server at once (SIGKILL), as a crash would; idempotent.
  void Kill();

 private:
  void StartWindowManager();
  void Stop(int signal);

  ServerOptions options_;
  std::string name_;
  int number_ = -1;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::unique_ptr<TestDisplay> probeConnection_;
};

// The test's own connection; the code under test opens another one.
class TestDisplay {
 public:
  // `name` empty: $DISPLAY. Throws std::runtime_error when it cannot connect.
  explicit TestDisplay(const std::string& name = "");
  ~TestDisplay();
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  xcb_connection_t* Connection() const { return connection_; }
  const xcb_screen_t& Screen() const { return *screen_; }
  xcb_window_t Root() const { return screen_->root; }

  xcb_atom_t Atom(const std::string& name) const;
  // One round trip: everything sent before has been carried out.
  void Sync() const;

  void SetProperty(xcb_window_t window, const std::string& property, xcb_atom_t type, int format,
                   const void* data, std::uint32_t items) const;
  void SetTextProperty(xcb_window_t window, const std::string& property, const std::string& type,
                       const std::string& bytes) const;
  // A 32-bit property as a list; empty when absent.
  std::vector<std::uint32_t> CardinalList(xcb_window_t window, const std::string& property) const;

  // _NET_ACTIVE_WINDOW of the root, or nothing when no manager sets it.
  std::optional<xcb_window_t> ActiveWindow() const;
  // Asks the window manager to activate `window` (as a pager would) and
  // waits until it reports it active.
  bool Activate(xcb_window_t window) const;
  // Without a window manager: the test plays its part.
  void Focus(xcb_window_t window) const;  // also XCB_NONE or XCB_INPUT_FOCUS_POINTER_ROOT
  void Raise(xcb_window_t window) const;
  void MovePointer(int x, int y) const;

  // The server pixel value of a colour in the root visual.
  std::uint32_t PixelOf(Rgb color) const;

 private:
  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  mutable const xcb_visualtype_t* visual_ = nullptr;
};

struct WindowSpec {
  int x = 40;
  int y = 30;
  int width = 160;
  int height = 120;
  std::optional<std::string> instanceName = "kestrava-test";
  std::optional<std::string> className = "KestravaTest";  // nothing: no WM_CLASS at all
  std::optional<std::string> wmName;                      // WM_NAME, type STRING
  std::optional<std::string> netWmName;                   // _NET_WM_NAME, type UTF8_STRING
  Rgb color{0x20, 0x40, 0x80};                            // background
  const Bitmap* picture = nullptr;                        // background tile instead of the colour
  int borderWidth = 0;
  xcb_window_t parent = XCB_WINDOW_NONE;  // none: the root
};

// A window that is destroyed with the object. Created unmapped.
class TestWindow {
 public:
  TestWindow(const TestDisplay& display, const WindowSpec& shape);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  xcb_window_t Id() const { return id_; }
  // Maps the window and waits until it is on screen; with a window manager
  // also until the manager has framed it and lists it as a client.
  bool Show();
  // Gives the window a new size, as its application would, and waits until
  // the server has it.
  void Resize(int width, int height);
  void Destroy();

 private:
  const TestDisplay& display_;
  xcb_window_t id_ = XCB_WINDOW_NONE;
};

// A picture in which neighbouring pixels and the three channels all differ,
// so swapped channels, shifted rows or columns show in a comparison.
Rgb PatternPixel(int x, int y);
Bitmap PatternPicture(int width, int height);

// Where two pictures first differ, for failure messages; empty when equal.
std::string FirstDifference(const Bitmap& actual, const Bitmap& expected);

}  // namespace kestrava::testkit
