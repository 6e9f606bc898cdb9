// Reading the screen into bitmaps: pixel for pixel, with whatever covers a
// window, black off the screen, clipped to the target, through every way the
// screen can be read, also straight into a frame in memory shared with the
// server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "capture/x11/x11_window_system.h"
#include "support/capture/x11/x11_open_on.h"
#include "support/capture/x11/x11_test_window.h"

namespace kestrava {
namespace {

using testkit::FirstDifference;
using testkit::PatternPicture;
using testkit::PatternPixel;
using testkit::PrivateXServer;
using testkit::ServerOptions;
using testkit::TestDisplay;
using testkit::TestWindow;
using testkit::WindowSpec;

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
constexpr Rgb kUntouched{1, 2, 3};
constexpr Rgb kBlack{0, 0, 0};

struct ReadPath {
  std::string name;
  X11Options options;
  bool sharedMemory;  // whether reads must go through MIT-SHM
  // The target's memory comes from the window system, which may have the
  // server write into it.
  bool sharedFrame = false;
};
void PrintTo(const ReadPath& p, std::ostream* os) {
  *os << p.name;
}

const ReadPath kSharedMemory{"SharedMemory", {}, true};
// A ring of a few kilobytes: a few rows of 640 pixels a band, so reads take
// many bands that fill the same slots again and again.
const ReadPath kSharedMemorySmallRing{"SharedMemorySmallRing", {.ringBytes = 40000}, true};
const ReadPath kSharedMemoryFrame{"SharedMemoryFrame", {}, true, true};
const ReadPath kGetImage{"GetImage", {.sharedMemory = false}, false};
// 7 rows of 640 pixels a band: many bands and a short last one.
const ReadPath kGetImageBands{
    "GetImageBands", {.sharedMemory = false, .maxImageBytes = 18000}, false};

using testkit::OpenOn;

// A target as `path` makes it: in the window system's own frame memory or on
// the heap.
Bitmap Target(X11WindowSystem& ws, const ReadPath& path, int width, int height) {
  Bitmap target;
  if (path.sharedFrame) {
    PixelAllocator allocator = ws.FrameAllocator();
    if (!allocator) throw std::runtime_error("no frame memory with shared memory on");
    target.SetAllocator(std::move(allocator));
  }
  target.Resize(width, height, kUntouched);
  return target;
}

// Whether row `y` of both bitmaps has the same colours.
bool SameRow(const Bitmap& a, const Bitmap& b, int y) {
  for (int x = 0; x < a.Width(); ++x) {
    const Rgb p = a.Pixel(x, y);
    const Rgb q = b.Pixel(x, y);
    if (p.red != q.red || p.green != q.green || p.blue != q.blue) return false;
  }
  return true;
}

// What CopyScreen must leave in `before`, worked out one target pixel at a
// time: the screen pixel that lands there, black when that lies off the
// screen, and the old pixel where the area does not reach.
template <typename ScreenPixel>
Bitmap Expected(Bitmap before, const Rect& area, int x, int y, ScreenPixel screen) {
  for (int ty = 0; ty < before.Height(); ++ty) {
    for (int tx = 0; tx < before.Width(); ++tx) {
      const std::int64_t sx = std::int64_t{area.left} + tx - x;
      const std::int64_t sy = std::int64_t{area.top} + ty - y;
      if (sx < area.left || sx >= area.right || sy < area.top || sy >= area.bottom) continue;
      const bool onScreen = sx >= 0 && sx < kScreenW && sy >= 0 && sy < kScreenH;
      before.SetPixel(tx, ty,
                      onScreen ? screen(static_cast<int>(sx), static_cast<int>(sy)) : kBlack);
    }
  }
  return before;
}

// A private screen (640x480 unless told otherwise) covered by a window
// showing the test pattern, so every screen pixel is known: PatternPixel(x, y).
class ScreenFixture {
 protected:
  explicit ScreenFixture(const ServerOptions& options = {})
      : backdropPicture(PatternPicture(options.width, options.height)), server(options) {
    WindowSpec shape;
    shape.x = shape.y = 0;
    shape.width = options.width;
    shape.height = options.height;
    shape.className = "Backdrop";
    shape.picture = &backdropPicture;
    backdrop = std::make_unique<TestWindow>(display, shape);
    if (!backdrop->Show()) throw std::runtime_error("backdrop not shown");
  }

  Bitmap backdropPicture;
  PrivateXServer server;
  TestDisplay display{server.DisplayName()};
  std::unique_ptr<TestWindow> backdrop;
};

// ---------------------------------------------------------------------------
// Areas and targets

struct CopyCase {
  std::string name;
  Rect area;
  int targetW, targetH;
  int x, y;
};
void PrintTo(const CopyCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

const CopyCase kCopyCases[] = {
    {"WholeScreen", {0, 0, kScreenW, kScreenH}, kScreenW, kScreenH, 0, 0},
    {"InnerBlock", {100, 50, 300, 250}, 200, 200, 0, 0},
    // The grab's layout: the area's rows land from row 12 on, the target is
    // 26 rows taller than the client area, and rows 0 to 11 keep their pixels.
    {"BelowAKeptBand", {100, 50, 300, 276}, 200, 226, 0, 12},
    {"OffLeftAndTop", {-30, -20, 50, 40}, 80, 60, 0, 0},
    {"OffRightAndBottom", {600, 450, 700, 520}, 100, 70, 0, 0},
    {"LargerThanTheScreen",
     {-10, -10, kScreenW + 10, kScreenH + 10},
     kScreenW + 20,
     kScreenH + 20,
     0,
     0},
    {"WhollyOffScreen", {700, 500, 760, 540}, 60, 40, 0, 0},
    {"FarOffNegative", {-1000, -1000, -900, -950}, 100, 50, 0, 0},
    {"TargetSmallerThanArea", {10, 10, 210, 210}, 50, 40, 0, 0},
    {"TargetAtNegativeOffset", {10, 10, 110, 110}, 100, 100, -20, -30},
    {"TargetAtOffsetOffScreenEdge", {600, 0, 700, 100}, 120, 120, 15, 10},
    {"OffsetPastTheTarget", {0, 0, 100, 100}, 100, 100, 200, 0},
    {"EmptyArea", {50, 50, 50, 80}, 40, 40, 0, 0},
    {"InvertedArea", {100, 100, 50, 50}, 40, 40, 0, 0},
    {"EmptyTarget", {0, 0, 100, 100}, 0, 0, 0, 0},
    {"ExtremeNegativeCorner", {kMin, kMin, kMin + 50, kMin + 40}, 50, 40, 0, 0},
    {"ExtremePositiveCorner", {kMax - 50, kMax - 40, kMax, kMax}, 50, 40, 0, 0},
    {"WidestPossibleArea", {kMin, 0, kMax, 10}, 100, 10, 0, 0},
};

class CopyTest : public ScreenFixture,
                 public ::testing::TestWithParam<std::tuple<ReadPath, CopyCase>> {};

// Every area through every way of reading the screen.
auto EveryPathAndArea() {
  return ::testing::Combine(::testing::Values(kSharedMemory, kSharedMemorySmallRing,
                                              kSharedMemoryFrame, kGetImage, kGetImageBands),
                            ::testing::ValuesIn(kCopyCases));
}
std::string PathAndAreaName(const ::testing::TestParamInfo<CopyTest::ParamType>& info) {
  return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

TEST_P(CopyTest, TargetHoldsTheScreenPixelsOrBlackAndNothingElseChanges) {
  const auto& [path, c] = GetParam();
  auto ws = OpenOn(server, path.options);
  Bitmap target = Target(*ws, path, c.targetW, c.targetH);
  const Bitmap expected = Expected(target, c.area, c.x, c.y, PatternPixel);

  ASSERT_TRUE(ws->CopyScreen(c.area, target, c.x, c.y));

  EXPECT_EQ(FirstDifference(target, expected), "");
  EXPECT_EQ(ws->UsesSharedMemory(), path.sharedMemory);
}

INSTANTIATE_TEST_SUITE_P(Areas, CopyTest, EveryPathAndArea(), PathAndAreaName);

// The same copies told band by band: every row reported final already holds
// what the whole copy leaves there, and the counts only grow.
class BandedCopyTest : public CopyTest {};
class BandedCopyOnScreen : public ScreenFixture, public ::testing::Test {};

TEST_P(BandedCopyTest, RowsReportedFinalAlreadyHoldTheirPixels) {
  const auto& [path, c] = GetParam();
  auto ws = OpenOn(server, path.options);
  Bitmap target = Target(*ws, path, c.targetW, c.targetH);
  const Bitmap expected = Expected(target, c.area, c.x, c.y, PatternPixel);

  std::vector<int> reports;
  auto rowsFinal = [&](int rows) {
    reports.push_back(rows);
    ASSERT_LE(rows, target.Height());
    for (int y = 0; y < rows; ++y) {
      ASSERT_TRUE(SameRow(target, expected, y)) << "row " << y << " reported final at " << rows;
    }
  };
  ASSERT_TRUE(ws->CopyScreenInBands(c.area, target, c.x, c.y, rowsFinal));

  EXPECT_EQ(FirstDifference(target, expected), "");
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_EQ(ws->UsesSharedMemory(), path.sharedMemory);
}

TEST_F(BandedCopyOnScreen, SharedMemoryReadIsToldInSeveralBands) {
  auto ws = OpenOn(server, kSharedMemory.options);
  Bitmap target(kScreenW, kScreenH + 12);
  std::vector<int> reports;
  ASSERT_TRUE(ws->CopyScreenInBands(Rect{0, 0, kScreenW, kScreenH}, target, 0, 12,
                                    [&](int rows) { reports.push_back(rows); }));
  ASSERT_GE(reports.size(), 2u);
  EXPECT_LT(reports.front(), kScreenH / 2);
  EXPECT_EQ(reports.back(), kScreenH + 12);
  EXPECT_EQ(FirstDifference(target,
                            Expected(target, Rect{0, 0, kScreenW, kScreenH}, 0, 12, PatternPixel)),
            "");
}

// A screen much taller than the ring holds, read through rings of a few
// sizes: the slots are filled again and again, and each band still lands in
// its own rows, as a plain read puts them. The same read straight into a
// frame in shared memory comes in many bands too.
constexpr int kTallW = 48;
constexpr int kTallH = 1700;
constexpr std::size_t kTallRowBytes = kTallW * 4;

struct RingCase {
  std::string name;
  std::size_t ringBytes;
  bool sharedFrame = false;
};
void PrintTo(const RingCase& r, std::ostream* os) {
  *os << r.name;
}

const RingCase kRings[] = {
    {"SmallRing", 4096},
    // Bands longer than the rows converted at a time, so the consumer hears
    // of rows in the middle of a band.
    {"BandsOfSeveralChunks", 1200 * kTallRowBytes},
    // Every slot as small as a row allows: one row a band.
    {"RowWiderThanASlot", 64},
    {"StraightIntoTheFrame", X11Options{}.ringBytes, true},
};

class TallScreenRingCopy : public ScreenFixture, public ::testing::TestWithParam<RingCase> {
 protected:
  TallScreenRingCopy() : ScreenFixture(ServerOptions{.width = kTallW, .height = kTallH}) {}
};

TEST_P(TallScreenRingCopy, EveryBandLandsInItsRowsAsInAPlainRead) {
  auto ws = OpenOn(server, {.ringBytes = GetParam().ringBytes});
  auto plain = OpenOn(server, kGetImage.options);

  // The grab's layout: 12 rows kept above, 14 below that lie off the screen.
  const Rect area{0, 0, kTallW, kTallH + 14};
  Bitmap expected(kTallW, kTallH + 26, kUntouched);
  for (int y = 0; y < kTallH; ++y) {
    for (int x = 0; x < kTallW; ++x) expected.SetPixel(x, y + 12, PatternPixel(x, y));
  }
  for (int y = kTallH + 12; y < kTallH + 26; ++y) {
    for (int x = 0; x < kTallW; ++x) expected.SetPixel(x, y, kBlack);
  }

  const ReadPath path{"", {}, true, GetParam().sharedFrame};
  Bitmap target = Target(*ws, path, kTallW, kTallH + 26);
  std::vector<int> reports;
  auto rowsFinal = [&](int rows) {
    for (int y = reports.empty() ? 0 : reports.back(); y < rows; ++y) {
      ASSERT_TRUE(SameRow(target, expected, y)) << "row " << y << " reported final at " << rows;
    }
    reports.push_back(rows);
    // A consumer that takes its time, as the grab's encoder may: a slot the
    // server fills again too early shows in the rows converted after this.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  };
  ASSERT_TRUE(ws->CopyScreenInBands(area, target, 0, 12, rowsFinal));
  Bitmap plainTarget(kTallW, kTallH + 26, kUntouched);
  ASSERT_TRUE(plain->CopyScreen(area, plainTarget, 0, 12));

  EXPECT_EQ(FirstDifference(target, expected), "");
  EXPECT_EQ(FirstDifference(target, plainTarget), "");
  EXPECT_TRUE(ws->UsesSharedMemory());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), kTallH + 26);
  EXPECT_EQ(ws->DirectReads(), GetParam().sharedFrame ? 1u : 0u);

  // The same without anyone to tell.
  Bitmap whole(kTallW, kTallH + 26, kUntouched);
  ASSERT_TRUE(ws->CopyScreen(area, whole, 0, 12));
  EXPECT_EQ(FirstDifference(whole, expected), "");
  EXPECT_TRUE(ws->UsesSharedMemory());
}

INSTANTIATE_TEST_SUITE_P(Rings, TallScreenRingCopy, ::testing::ValuesIn(kRings),
                         [](const auto& param) { return param.param.name; });

// The shared segment at the largest screens: it stays within the ring's
// budget and keeps its size, whatever the read.
class LargeScreenRing : public ScreenFixture, public ::testing::Test {
 protected:
  LargeScreenRing() : ScreenFixture(ServerOptions{.width = 3840, .height = 2160}) {}
};

TEST_F(LargeScreenRing, SegmentStaysWithinTheBudgetWhateverTheRead) {
  auto ws = OpenOn(server, kSharedMemory.options);
  const std::size_t budget = X11Options{}.ringBytes;

  Bitmap screen(3840, 2160, kUntouched);
  ASSERT_TRUE(ws->CopyScreenInBands(Rect{0, 0, 3840, 2160}, screen, 0, 0, [](int) {}));
  EXPECT_EQ(FirstDifference(screen, backdropPicture), "");
  const std::size_t segment = ws->SharedBytes();
  EXPECT_GT(segment, 0u);
  EXPECT_LE(segment, budget);

  const Rect areas[] = {{0, 0, 1920, 1080}, {100, 0, 101, 2160}, {0, 0, 3840, 2160}, {5, 5, 9, 9}};
  for (const Rect& area : areas) {
    Bitmap target(area.right - area.left, area.bottom - area.top, kUntouched);
    ASSERT_TRUE(ws->CopyScreen(area, target, 0, 0));
    EXPECT_EQ(ws->SharedBytes(), segment)
        << "area " << area.left << "," << area.top << "," << area.right << "," << area.bottom;
  }
  EXPECT_TRUE(ws->UsesSharedMemory());
}

INSTANTIATE_TEST_SUITE_P(Areas, BandedCopyTest, EveryPathAndArea(), PathAndAreaName);

// Frames in memory shared with the server.
class SharedFrame : public ScreenFixture, public ::testing::Test {};

TEST_F(SharedFrame, WholeRowsGoStraightIntoTheFrameWithoutTheRing) {
  auto ws = OpenOn(server, kSharedMemoryFrame.options);
  Bitmap target = Target(*ws, kSharedMemoryFrame, kScreenW, kScreenH + 26);
  const Rect area{0, 0, kScreenW, kScreenH + 14};
  const Bitmap expected = Expected(target, area, 0, 12, PatternPixel);

  std::vector<int> reports;
  ASSERT_TRUE(ws->CopyScreenInBands(area, target, 0, 12, [&](int rows) {
    for (int y = reports.empty() ? 0 : reports.back(); y < rows; ++y) {
      ASSERT_TRUE(SameRow(target, expected, y)) << "row " << y << " reported final at " << rows;
    }
    reports.push_back(rows);
  }));

  EXPECT_EQ(FirstDifference(target, expected), "");
  EXPECT_EQ(ws->DirectReads(), 1u);
  EXPECT_EQ(ws->SharedBytes(), 0u);  // no ring was needed
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.back(), kScreenH + 26);

  // Part of the rows only: through the ring, into the same frame.
  ASSERT_TRUE(ws->CopyScreen(Rect{10, 0, 110, 50}, target, 0, 12));
  EXPECT_EQ(FirstDifference(target, Expected(expected, Rect{10, 0, 110, 50}, 0, 12, PatternPixel)),
            "");
  EXPECT_EQ(ws->DirectReads(), 1u);
}

TEST_F(SharedFrame, AFrameOutlivesItsWindowSystem) {
  auto ws = OpenOn(server, kSharedMemoryFrame.options);
  Bitmap frame = Target(*ws, kSharedMemoryFrame, 64, 48);
  ASSERT_TRUE(ws->CopyScreen(Rect{0, 0, 64, 48}, frame, 0, 0));
  ASSERT_EQ(ws->DirectReads(), 1u);
  ws.reset();

  // Its pixels stay readable and it can still grow, on the heap now; its
  // memory goes without touching the closed connection.
  EXPECT_EQ(FirstDifference(frame, PatternPicture(64, 48)), "");
  frame.Resize(80, 48, kBlack);
  Bitmap grown = PatternPicture(64, 48);
  grown.Resize(80, 48, kBlack);
  EXPECT_EQ(FirstDifference(frame, grown), "");
  frame = Bitmap();
}

TEST_F(SharedFrame, NoFrameMemoryWithoutSharedMemory) {
  auto ws = OpenOn(server, kGetImage.options);
  EXPECT_FALSE(ws->FrameAllocator());
}

// ---------------------------------------------------------------------------
// Windows on the screen

class WindowCopyTest : public ScreenFixture, public ::testing::TestWithParam<ReadPath> {};

TEST_P(WindowCopyTest, ClientAreaCopiesPixelExactWithWhateverCoversIt) {
  auto ws = OpenOn(server, GetParam().options);
  const Bitmap gamePicture = PatternPicture(200, 150);
  WindowSpec gameSpec;
  gameSpec.x = 50;
  gameSpec.y = 40;
  gameSpec.width = 200;
  gameSpec.height = 150;
  gameSpec.className = "Game";
  gameSpec.picture = &gamePicture;
  TestWindow game(display, gameSpec);
  ASSERT_TRUE(game.Show());

  const auto rect = ws->ClientRect(game.Id());
  ASSERT_TRUE(rect.has_value());
  Bitmap shot = Target(*ws, GetParam(), 200, 150);
  ASSERT_TRUE(ws->CopyScreen(*rect, shot, 0, 0));
  EXPECT_EQ(FirstDifference(shot, gamePicture), "") << "uncovered";

  // Another window over the lower right part shows in the copy, as it
  // does on the screen.
  WindowSpec coverSpec;
  coverSpec.x = 150;
  coverSpec.y = 100;
  coverSpec.width = 300;
  coverSpec.height = 300;
  coverSpec.className = "Cover";
  coverSpec.color = Rgb{0xC0, 0x10, 0x70};
  TestWindow cover(display, coverSpec);
  ASSERT_TRUE(cover.Show());
  Bitmap expected = gamePicture;
  for (int y = 100 - 40; y < 150; ++y) {
    for (int x = 150 - 50; x < 200; ++x) expected.SetPixel(x, y, coverSpec.color);
  }
  ASSERT_TRUE(ws->CopyScreen(*rect, shot, 0, 0));
  EXPECT_EQ(FirstDifference(shot, expected), "") << "covered";
}

// One window system copies areas of changing size into one frame, as a game
// window is resized between ticks: the shared slots take rows of any width.
TEST_P(WindowCopyTest, CopiesOfChangingSizeOneAfterAnother) {
  auto ws = OpenOn(server, GetParam().options);
  const Rect areas[] = {{5, 5, 15, 15},   {0, 0, kScreenW, kScreenH}, {300, 200, 320, 205},
                        {-5, 0, 700, 60}, {0, 0, kScreenW, kScreenH}, {1, 2, 3, 4}};
  Bitmap target = Target(*ws, GetParam(), 0, 0);
  for (const Rect& area : areas) {
    target.Resize(area.right - area.left, area.bottom - area.top, kUntouched);
    const Bitmap expected = Expected(target, area, 0, 0, PatternPixel);
    ASSERT_TRUE(ws->CopyScreen(area, target, 0, 0));
    ASSERT_EQ(FirstDifference(target, expected), "")
        << "area " << area.left << "," << area.top << "," << area.right << "," << area.bottom;
  }
  EXPECT_EQ(ws->UsesSharedMemory(), GetParam().sharedMemory);
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowCopyTest,
                         ::testing::Values(kSharedMemory, kSharedMemorySmallRing,
                                           kSharedMemoryFrame, kGetImage, kGetImageBands),
                         [](const auto& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// Other screen depths

// A TrueColor screen of another depth, with the bits its pixels give each
// channel.
struct DepthCase {
  std::string name;
  int depth;
  bool trueColor;  // Xvfb's 8-bit screens are PseudoColor unless told
  int redBits, greenBits, blueBits;
};
void PrintTo(const DepthCase& d, std::ostream* os) {
  *os << d.name;
}

// What a colour drawn on such a screen reads back as: the screen keeps the
// top bits of each channel; the copy keeps the top 8 of a wider channel and
// spreads a narrower one over the whole 0..255 range, to the nearest value.
std::uint8_t OnScreen(std::uint8_t value, int bits) {
  if (bits >= 8) return value;
  const double kept = value >> (8 - bits);
  const double max = (1 << bits) - 1;
  return static_cast<std::uint8_t>(kept * 255.0 / max + 0.5);
}
Rgb OnScreen(Rgb c, const DepthCase& d) {
  return Rgb{OnScreen(c.red, d.redBits), OnScreen(c.green, d.greenBits),
             OnScreen(c.blue, d.blueBits)};
}

const DepthCase kDepths[] = {
    {"Depth8TrueColor", 8, true, 3, 3, 2},
    {"Depth15", 15, false, 5, 5, 5},
    {"Depth16", 16, false, 5, 6, 5},
    {"Depth30", 30, false, 10, 10, 10},
};

class DepthTest : public ScreenFixture,
                  public ::testing::TestWithParam<std::tuple<ReadPath, DepthCase>> {
 protected:
  DepthTest()
      : ScreenFixture(ServerOptions{.depth = std::get<1>(GetParam()).depth,
                                    .trueColor = std::get<1>(GetParam()).trueColor}) {}
};

TEST_P(DepthTest, ScreenReadsAsItsColoursToTheDepthsPrecision) {
  const auto& [path, depth] = GetParam();
  auto ws = OpenOn(server, path.options);
  const Rect area{-8, 100, 300, 260};
  Bitmap target(308, 160, kUntouched);
  const Bitmap expected = Expected(
      target, area, 0, 0, [&](int x, int y) { return OnScreen(PatternPixel(x, y), depth); });

  ASSERT_TRUE(ws->CopyScreen(area, target, 0, 0));

  EXPECT_EQ(FirstDifference(target, expected), "");
  EXPECT_EQ(ws->UsesSharedMemory(), path.sharedMemory);
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthTest,
                         ::testing::Combine(::testing::Values(kSharedMemory, kSharedMemorySmallRing,
                                                              kGetImage, kGetImageBands),
                                            ::testing::ValuesIn(kDepths)),
                         [](const auto& param) {
                           return std::get<0>(param.param).name + "_" +
                                  std::get<1>(param.param).name;
                         });

class UnreadableDepthTest : public ::testing::TestWithParam<int> {};

// A PseudoColor screen, whose pixels are colour-map indexes rather than
// colours: the copy says it failed, and the rest of the window system goes
// on working.
TEST_P(UnreadableDepthTest, CopyFailsEverythingElseWorks) {
  PrivateXServer server(ServerOptions{.depth = GetParam()});
  TestDisplay display(server.DisplayName());
  WindowSpec shape;
  shape.className = "Shallow";
  TestWindow window(display, shape);
  ASSERT_TRUE(window.Show());
  display.Focus(window.Id());
  auto ws = OpenOn(server, {});

  Bitmap target(10, 10, kUntouched);
  EXPECT_FALSE(ws->CopyScreen(Rect{0, 0, 10, 10}, target, 0, 0));
  EXPECT_EQ(ws->ForegroundWindow(), window.Id());
  EXPECT_EQ(ws->ClassName(window.Id()), "Shallow");
}

INSTANTIATE_TEST_SUITE_P(Depths, UnreadableDepthTest, ::testing::Values(8),
                         [](const auto& param) { return "Depth" + std::to_string(param.param); });

}  // namespace
}  // namespace kestrava
