#pragma once

// Stand-ins for the window system, the clock and the grab's caller, for
// tests of the grab logic above the real display.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "capture/grabber.h"
#include "capture/window_system.h"

#include "support/local_time.h"

namespace kestrava::testing {

// Qt's font machinery needs a QGuiApplication; this makes one on Qt's
// "offscreen" platform the first time it is called.
void EnsureGuiApplication();

// A screen whose every pixel tells where it is, so a test can see which
// screen rectangle landed where in a bitmap.
Rgb ScreenPixel(int x, int y);

class FakeWindowSystem : public WindowSystem {
 public:
  struct Window {
    std::string title;
    std::string className;
    std::optional<Rect> client;
  };

  // Adds a top-level window; later ones are lower in the stacking order.
  WindowId Add(const std::string& title, const std::string& className, std::optional<Rect> client);
  // The window was moved or resized.
  void SetClient(WindowId window, std::optional<Rect> client) { windows_[window].client = client; }

  WindowId foreground = 0;
  bool screenReadable = true;
  // The look-up by class finds nothing, as when the window closed between
  // the reads.
  bool classLookupFails = false;
  std::vector<Rect> copiedAreas;

  WindowId ForegroundWindow() override { return foreground; }
  std::string WindowTitle(WindowId window) override;
  std::string ClassName(WindowId window) override;
  WindowId FindWindowByClass(const std::string& className) override;
  std::optional<Rect> ClientRect(WindowId window) override;
  bool CopyScreen(const Rect& area, Bitmap& target, int x, int y) override;
  // With reportEveryRows > 0, copies row by row and reports the final rows
  // every that many, as a reader that gets the screen in bands would; with
  // failAfterRows >= 0 as well, gives up once that many rows are copied.
  bool CopyScreenInBands(const Rect& area, Bitmap& target, int x, int y,
                         const std::function<void(int rows)>& rowsFinal) override;
  int reportEveryRows = 0;
  int failAfterRows = -1;
  std::vector<int> reportedRows;

 private:
  std::map<WindowId, Window> windows_;
  std::vector<WindowId> stacking_;  // top first
};

// Every reading of the time is `step` later than the one before (one
// second unless told), so each use of the clock can be told apart.
class StepClock {
 public:
  explicit StepClock(std::chrono::system_clock::time_point start,
                     std::chrono::seconds step = std::chrono::seconds(1))
      : next_(start), step_(step) {}
  std::chrono::system_clock::time_point Now() const;
  // Reads this clock; for a grabber's time source.
  auto Source() const {
    return [this] { return Now(); };
  }
  // The readings so far.
  mutable std::vector<std::chrono::system_clock::time_point> readings;

 private:
  mutable std::chrono::system_clock::time_point next_;
  std::chrono::seconds step_;
};

using testsupport::LocalMoment;

// The grab's caller: records what it hears, in order, and keeps the
// preview as the window does.
class RecordingProgress : public GrabProgress {
 public:
  static constexpr const char* kCopyStarting = "copy starting";
  static constexpr const char* kFrameAdjusted = "frame adjusted";
  static constexpr const char* kPictureEncoded = "picture encoded";

  std::vector<std::string> events;
  // The picture last reported, as a preview keeps it.
  std::optional<ShownFrame> shown;

  void CopyStarting() override { events.push_back(kCopyStarting); }
  void FrameAdjusted() override { events.push_back(kFrameAdjusted); }
  void PictureEncoded(const ShownFrame& picture) override {
    events.push_back(kPictureEncoded);
    shown = picture;
  }
  // The reported picture's pixels read back from `frames` as a preview
  // would read them; nothing when none was reported or it is gone.
  std::optional<Bitmap> Preview(const GrabFrames& frames) const {
    if (!shown) return std::nullopt;
    Bitmap scratch;
    const Bitmap* pixels = ShownPixels(frames, *shown, scratch);
    if (pixels == nullptr) return std::nullopt;
    return *pixels;
  }
  int Count(const std::string& event) const {
    return static_cast<int>(std::count(events.begin(), events.end(), event));
  }
};

}  // namespace kestrava::testing
