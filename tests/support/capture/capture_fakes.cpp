/*
 * Implements the capture test doubles: a Qt application made on first need, a screen whose pixels
 * encode their own coordinates, an in-memory window system, and a clock that advances on every
 * reading. FakeWindowSystem keeps windows in a map plus a top-first stacking list, and records
 * every requested copy area before checking its failure switches.
 */
#include "support/capture/capture_fakes.h"

#include <QGuiApplication>
#include <algorithm>
#include <ctime>

namespace kestrava::testing {

// argc and argv are static because Qt keeps using them for as long as the application object
// lives.
void EnsureGuiApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 3;
  static char name[] = "kestrava-test";
  static char option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  // Lives until the process ends, as an application object does.
  static QGuiApplication* application = new QGuiApplication(argc, argv);
  (void)application;
}

Rgb ScreenPixel(int x, int y) {
  // Blue packs bits 8 to 11 of x into its low nibble and bits 8 to 11 of y into its high nibble:
  // (300, 20) gives red 44, green 20, blue 1.
  return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
             static_cast<std::uint8_t>(((x >> 8) & 0x0F) | ((y >> 4) & 0xF0))};
}

WindowId FakeWindowSystem::Add(const std::string& title, const std::string& className,
                               std::optional<Rect> client) {
  // Ids start above zero, the value FindWindowByClass returns for no match.
  const WindowId id = static_cast<WindowId>(0x100 + windows_.size());
  windows_[id] = Window{title, className, client};
  stacking_.push_back(id);
  return id;
}

std::string FakeWindowSystem::WindowTitle(WindowId window) {
  const auto it = windows_.find(window);
  return it == windows_.end() ? std::string() : it->second.title;
}

std::string FakeWindowSystem::ClassName(WindowId window) {
  const auto it = windows_.find(window);
  return it == windows_.end() ? std::string() : it->second.className;
}

WindowId FakeWindowSystem::FindWindowByClass(const std::string& className) {
  if (classLookupFails) return 0;
  for (WindowId id : stacking_) {
    if (windows_[id].className == className) return id;
  }
  return 0;
}

std::optional<Rect> FakeWindowSystem::ClientRect(WindowId window) {
  const auto it = windows_.find(window);
  return it == windows_.end() ? std::nullopt : it->second.client;
}

bool FakeWindowSystem::CopyScreen(const Rect& area, Bitmap& target, int x, int y) {
  copiedAreas.push_back(area);
  if (!screenReadable) return false;
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const int tx = x + column;
      const int ty = y + row;
      // Pixels outside the target are skipped rather than clipped off first, so a copy to (-2, 0)
      // drops the area's first two columns.
      if (tx < 0 || ty < 0 || tx >= target.Width() || ty >= target.Height()) continue;
      target.SetPixel(tx, ty, ScreenPixel(area.left + column, area.top + row));
    }
  }
  return true;
}

bool FakeWindowSystem::CopyScreenInBands(const Rect& area, Bitmap& target, int x, int y,
                                         const std::function<void(int rows)>& rowsFinal) {
  if (reportEveryRows <= 0) return CopyScreen(area, target, x, y);
  copiedAreas.push_back(area);
  if (!screenReadable) return false;
  // Rows above the copy are final from the start.
  int copied = 0;
  for (int ty = std::max(y, 0); ty < target.Height() && ty - y < area.bottom - area.top; ++ty) {
    // Checked before each row, so exactly failAfterRows rows are written; a report due at that
    // count still goes out before the failure.
    if (failAfterRows >= 0 && copied == failAfterRows) return false;
    for (int tx = std::max(x, 0); tx < target.Width() && tx - x < area.right - area.left; ++tx) {
      target.SetPixel(tx, ty, ScreenPixel(area.left + tx - x, area.top + ty - y));
    }
    ++copied;
    if (copied % reportEveryRows == 0) {
      // Counts target rows from the bitmap's top: with y = 10 and a report every 4 rows, the first
      // report is 14.
      reportedRows.push_back(ty + 1);
      rowsFinal(ty + 1);
    }
  }
  return true;
}

std::chrono::system_clock::time_point StepClock::Now() const {
  // next_ and readings are mutable, so a const clock, as Source() captures it, still advances.
  const auto now = next_;
  next_ += step_;
  readings.push_back(now);
  return now;
}

}  // namespace kestrava::testing
