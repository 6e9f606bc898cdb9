// The grab on a real X server: real windows with known pictures, the X11
// window system, and the frame that comes out.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "capture/frame_limits.h"
#include "capture/game_grabber.h"
#include "capture/x11/x11_window_system.h"
#include "support/capture/capture_fakes.h"
#include "support/capture/x11/x11_open_on.h"
#include "support/capture/x11/x11_test_window.h"
#include "support/rgb_channels.h"
#include "support/work_dir.h"

namespace kestrava {
namespace {

using testing::LocalMoment;
using testing::RecordingProgress;
using testing::StepClock;
using testkit::FirstDifference;
using testkit::PatternPicture;
using testkit::PrivateXServer;
using testkit::ServerOptions;
using testkit::TestDisplay;
using testkit::TestWindow;
using testkit::WindowSpec;
using testsupport::CurrentDirectory;
using testsupport::TempDir;

using testkit::OpenOn;
using testsupport::Channels;
using testsupport::ChannelsOf;

// Copies the width by height block whose top left is (left, top), pixel by pixel, into a new
// bitmap. The block must lie inside the frame because nothing here checks it. Tests use it to lift
// the client picture out of a grab, where the picture starts at row 12, below the top band.
Bitmap Crop(const Bitmap& frame, int left, int top, int width, int height) {
  Bitmap part(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) part.SetPixel(x, y, frame.Pixel(left + x, top + y));
  }
  return part;
}

// Sets only class, title and geometry. The callers set a colour or a picture on the returned spec
// when the window needs one.
WindowSpec WindowAt(const std::string& className, const std::string& title, int x, int y, int width,
                    int height) {
  WindowSpec shape;
  shape.className = className;
  shape.netWmName = title;
  shape.x = x;
  shape.y = y;
  shape.width = width;
  shape.height = height;
  return shape;
}

// Each test has a server of its own, so nothing else moves its focus.
class RealDisplayGrab : public ::testing::Test {
 protected:
  // Members are built in declaration order, not in the order of this list. server_ comes before
  // display_ and windows_, which connect to it. clock_ is initialised at its declaration, before
  // grabber_, which takes windows_ and clock_'s source.
  explicit RealDisplayGrab(ServerOptions options = {.width = 1024, .height = 768})
      : server_(options),
        display_(server_.DisplayName()),
        windows_(OpenOn(server_)),
        grabber_(*windows_, clock_.Source()) {}

  // The identifier "GameWnd" is the class most tests give their game window. Both frames are
  // emplaced so that tests can dereference frames_.grab and frames_.show after a grab.
  void SetUp() override {
    testing::EnsureGuiApplication();
    request_.gameIdentifier = "GameWnd";
    request_.captureFolder = dir_.Path().string();
    frames_.grab.emplace();
    frames_.show.emplace();
  }

  // frames_ and progress_ live as long as the test, so each grab works on whatever the previous
  // grab left in them.
  GrabResult GrabFrame() { return grabber_.GrabGameFrame(request_, frames_, progress_); }

  TempDir dir_;
  PrivateXServer server_;
  TestDisplay display_;
  std::unique_ptr<X11WindowSystem> windows_;
  StepClock clock_{LocalMoment(2026, 12, 7, 9, 5, 3)};
  GameGrabber grabber_;
  GrabRequest request_;
  GrabFrames frames_;
  RecordingProgress progress_;
};

// Same screen size, but a window manager runs on the server, so it does the placing and
// activating.
class RealDisplayGrabWithManager : public RealDisplayGrab {
 protected:
  RealDisplayGrabWithManager()
      : RealDisplayGrab(ServerOptions{.width = 1024, .height = 768, .windowManager = true}) {}
};

// A 640x480 client comes out 506 rows tall: 12 rows above the picture and 14 below, with the
// picture unchanged from row 12 on.
TEST_F(RealDisplayGrabWithManager, ActiveGameWindowGivesItsPictureBetweenTheBands) {
  const Bitmap picture = PatternPicture(640, 480);
  WindowSpec shape = WindowAt("GameWnd", "Some game", 60, 40, 640, 480);
  shape.picture = &picture;
  TestWindow game(display_, shape);
  ASSERT_TRUE(game.Show());
  ASSERT_TRUE(display_.Activate(game.Id()));
  // The manager frames and places the window on its own time.
  ASSERT_TRUE(testkit::WaitUntil([&] {
    // Waits until the client area has its full size, because the manager may report a placed
    // window before it is sized.
    const auto rect = windows_->ClientRect(game.Id());
    return rect && rect->right - rect->left == 640 && rect->bottom - rect->top == 480;
  }));

  const GrabResult result = GrabFrame();

  ASSERT_TRUE(result.inFront);
  const Bitmap& grab = *frames_.grab;
  ASSERT_EQ(grab.Width(), 640);
  ASSERT_EQ(grab.Height(), 506);
  EXPECT_EQ(FirstDifference(Crop(grab, 0, 12, 640, 480), picture), "");
  EXPECT_FALSE(result.jpeg.empty());
  // The server wrote the rows into the frame itself.
  EXPECT_EQ(windows_->DirectReads(), 1u);
}

// The game window is mapped, but the editor has focus. The grab reports the game as not in front
// and leaves no picture in the grab frame.
TEST_F(RealDisplayGrabWithManager, AnotherWindowInFrontIsAwayFromGame) {
  TestWindow game(display_, WindowAt("GameWnd", "Some game", 60, 40, 200, 150));
  TestWindow editor(display_, WindowAt("Editor", "notes", 400, 300, 200, 150));
  ASSERT_TRUE(game.Show());
  ASSERT_TRUE(editor.Show());
  ASSERT_TRUE(display_.Activate(editor.Id()));

  EXPECT_FALSE(GrabFrame().inFront);
  EXPECT_TRUE(frames_.grab->Empty());
}

// name becomes the test's suffix. identifier is what the grab looks for in the class or the title.
// expected is the inFront the grab must give.
struct TitleCutCase {
  const char* name;
  std::string className;
  std::string title;
  std::string identifier;
  bool expected;
};

class RealDisplayTitleCut : public RealDisplayGrab,
                            public ::testing::WithParamInterface<TitleCutCase> {};

// Names as the backend reads them: exact bytes, titles cut to 255 bytes.
TEST_P(RealDisplayTitleCut, ClassOrTitleMatchesExactlyAfterTheCut) {
  const TitleCutCase& c = GetParam();
  // The identifier is overridden after SetUp, so each case compares its own string with the
  // window's class and title.
  request_.gameIdentifier = c.identifier;
  TestWindow game(display_, WindowAt(c.className, c.title, 10, 10, 100, 80));
  ASSERT_TRUE(game.Show());
  // With no window manager, focus is set directly on the server.
  display_.Focus(game.Id());
  EXPECT_EQ(GrabFrame().inFront, c.expected);
}

// 300 bytes is longer than the 255 a title is cut to, so only a 255-byte prefix can match it.
const std::string kLong(300, 't');

INSTANTIATE_TEST_SUITE_P(
    Cases, RealDisplayTitleCut,
    ::testing::Values(TitleCutCase{"FirstBytesMatch", "Other", kLong, kLong.substr(0, 255), true},
                      TitleCutCase{"WholeTitleNeverMatches", "Other", kLong, kLong, false},
                      TitleCutCase{"ExactTitle", "Other", "Short title", "Short title", true},
                      TitleCutCase{"TitleCaseDiffers", "Other", "Short title", "short title",
                                   false},
                      TitleCutCase{"ExactClass", "GameWnd", "anything", "GameWnd", true},
                      TitleCutCase{"ClassCaseDiffers", "gamewnd", "anything", "GameWnd", false}),
    [](const auto& test) { return std::string(test.param.name); });

// Without a window manager the tests set focus and stacking themselves, so a
// window can be on top of the focused one.
TEST_F(RealDisplayGrab, TwoWindowsOfTheClassGiveTheUpperOne) {
  // Both windows have the game's class. The blue one has focus, and the red launcher is mapped
  // after it, so it lies above. The grab takes the upper window.
  WindowSpec focused = WindowAt("GameWnd", "Game", 500, 300, 300, 200);
  focused.color = Rgb{0, 0, 200};
  WindowSpec upper = WindowAt("GameWnd", "Launcher", 20, 20, 120, 90);
  upper.color = Rgb{200, 0, 0};
  TestWindow game(display_, focused);
  TestWindow launcher(display_, upper);
  ASSERT_TRUE(game.Show());
  ASSERT_TRUE(launcher.Show());  // mapped later: on top
  display_.Focus(game.Id());

  ASSERT_TRUE(GrabFrame().inFront);
  EXPECT_EQ(frames_.grab->Width(), 120);
  // The launcher's 90 client rows plus the 12 and 14 band rows give 116.
  EXPECT_EQ(frames_.grab->Height(), 116);
  // Frame (60, 50) is client (60, 38), inside the launcher's 120x90 client, so it must be red.
  const Rgb inside = frames_.grab->Pixel(60, 50);
  EXPECT_EQ(ChannelsOf(inside), (Channels{200, 0, 0}));
}

TEST_F(RealDisplayGrab, RowsBelowTheClientAreaFormTheBottomBand) {
  WindowSpec gameSpec = WindowAt("GameWnd", "Game", 60, 40, 640, 480);
  gameSpec.color = Rgb{0, 0, 200};
  // The floor starts at y = 520, the game's bottom edge (40 + 480), with the same x and width. The
  // 14 band rows are screen rows 520 to 533, all inside the floor's 40 rows.
  WindowSpec floorSpec = WindowAt("Floor", "below", 60, 520, 640, 40);
  floorSpec.color = Rgb{200, 100, 0};
  TestWindow game(display_, gameSpec);
  TestWindow below(display_, floorSpec);
  ASSERT_TRUE(game.Show());
  ASSERT_TRUE(below.Show());
  display_.Focus(game.Id());

  ASSERT_TRUE(GrabFrame().inFront);
  const Bitmap& grab = *frames_.grab;
  ASSERT_EQ(grab.Height(), 506);
  // Frame rows 13 and 491 are client rows 1 and 479. Row 492 = 12 + 480 is the first row of the
  // bottom band.
  for (int y : {13, 300, 491}) {
    const Rgb p = grab.Pixel(320, y);
    EXPECT_EQ(ChannelsOf(p), (Channels{0, 0, 200})) << "row " << y;
  }
  for (int y : {492, 500, 505}) {
    const Rgb p = grab.Pixel(320, y);
    EXPECT_EQ(ChannelsOf(p), (Channels{200, 100, 0})) << "row " << y;
  }
}

TEST_F(RealDisplayGrab, AWindowCoveringTheGameShowsInThePicture) {
  WindowSpec gameSpec = WindowAt("GameWnd", "Game", 100, 100, 300, 200);
  gameSpec.color = Rgb{0, 0, 200};
  WindowSpec coverSpec = WindowAt("Popup", "Chat", 250, 150, 100, 60);
  coverSpec.color = Rgb{0, 200, 0};
  TestWindow game(display_, gameSpec);
  TestWindow cover(display_, coverSpec);
  ASSERT_TRUE(game.Show());
  ASSERT_TRUE(cover.Show());
  display_.Focus(game.Id());

  ASSERT_TRUE(GrabFrame().inFront);
  const Bitmap& grab = *frames_.grab;
  // Screen (300, 180) is under the cover: client (200, 80), frame row 92.
  const Rgb covered = grab.Pixel(200, 92);
  // Frame (20, 92) is screen (120, 180), left of the cover's x of 250, so it shows the game's own
  // blue.
  const Rgb open = grab.Pixel(20, 92);
  EXPECT_EQ(ChannelsOf(covered), (Channels{0, 200, 0}));
  EXPECT_EQ(ChannelsOf(open), (Channels{0, 0, 200}));
}

TEST_F(RealDisplayGrab, PartOffTheScreenReadsAsBlack) {
  // The game spans screen columns 924 to 1223, but the screen ends at 1023. Only the first 100 of
  // its 300 columns are on screen.
  WindowSpec shape = WindowAt("GameWnd", "Game", 1024 - 100, 200, 300, 100);
  shape.color = Rgb{200, 200, 0};
  TestWindow game(display_, shape);
  ASSERT_TRUE(game.Show());
  display_.Focus(game.Id());

  ASSERT_TRUE(GrabFrame().inFront);
  const Bitmap& grab = *frames_.grab;
  ASSERT_EQ(grab.Width(), 300);
  // Frame x 50 is screen column 974, on screen. Frame x 250 is column 1174, past the edge. Row 60
  // is client row 48 for both.
  const Rgb onScreen = grab.Pixel(50, 60);
  const Rgb offScreen = grab.Pixel(250, 60);
  EXPECT_EQ(ChannelsOf(onScreen), (Channels{200, 200, 0}));
  EXPECT_EQ(ChannelsOf(offScreen), (Channels{0, 0, 0}));
}

// Screens of fewer bits a pixel, as some VNC and virtual displays have: the
// game's picture comes out in its colours as far as the screen holds them.
// White, black and the primaries stay exact, since a channel of any width
// at its largest reads as 255.
struct ShallowCase {
  const char* name;
  int depth;
  bool trueColor;  // Xvfb's 8-bit screens are PseudoColor unless told
  Rgb mixed;       // rgb(200, 100, 50) as this screen shows it
};
// gtest prints the parameter by its name instead of dumping its bytes.
void PrintTo(const ShallowCase& c, std::ostream* os) {
  *os << c.name;
}

class ShallowScreenGrab : public RealDisplayGrab,
                          public ::testing::WithParamInterface<ShallowCase> {
 protected:
  // Each case starts its own server with the case's depth and visual class.
  ShallowScreenGrab()
      : RealDisplayGrab(ServerOptions{.width = 1024,
                                      .height = 768,
                                      .depth = GetParam().depth,
                                      .trueColor = GetParam().trueColor}) {}
};

// The picture is six 40-pixel stripes, one per colour in drawn. The first five must come back
// exact, and the last as the case's mixed value.
TEST_P(ShallowScreenGrab, GameInFrontGivesItsColoursToTheScreensPrecision) {
  const Rgb drawn[] = {{255, 255, 255}, {0, 0, 0},   {255, 0, 0},
                       {0, 255, 0},     {0, 0, 255}, {200, 100, 50}};
  constexpr int kStripe = 40;
  constexpr int kHeight = 60;
  Bitmap picture(kStripe * 6, kHeight);
  Bitmap expected(kStripe * 6, kHeight);
  for (int i = 0; i < 6; ++i) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = i * kStripe; x < (i + 1) * kStripe; ++x) {
        picture.SetPixel(x, y, drawn[i]);
        expected.SetPixel(x, y, i < 5 ? drawn[i] : GetParam().mixed);
      }
    }
  }
  WindowSpec shape = WindowAt("GameWnd", "Game", 100, 80, picture.Width(), kHeight);
  shape.picture = &picture;
  TestWindow game(display_, shape);
  ASSERT_TRUE(game.Show());
  display_.Focus(game.Id());

  const GrabResult result = GrabFrame();

  ASSERT_TRUE(result.inFront);
  // The bands add 26 rows at every depth.
  ASSERT_EQ(frames_.grab->Height(), kHeight + 26);
  EXPECT_EQ(FirstDifference(Crop(*frames_.grab, 0, 12, picture.Width(), kHeight), expected), "");
  EXPECT_FALSE(result.jpeg.empty());
}

INSTANTIATE_TEST_SUITE_P(Depths, ShallowScreenGrab,
                         ::testing::Values(ShallowCase{"Depth8TrueColor", 8, true, {219, 109, 0}},
                                           ShallowCase{"Depth15", 15, false, {206, 99, 49}},
                                           ShallowCase{"Depth16", 16, false, {206, 101, 49}},
                                           ShallowCase{"Depth24", 24, false, {200, 100, 50}}),
                         [](const auto& test) { return std::string(test.param.name); });

// X11 lets a window grow to 65535 pixels on a side. Such a window is
// refused before a frame is allocated for it, the frames keep the last
// picture, and once the window is of a sane size again the next grab works.
TEST_F(RealDisplayGrab, HugeWindowIsRefusedAndTheNextGrabOfItWorks) {
  // A first grab at a normal size fills the frames, so the refused grab can be checked against a
  // known picture.
  WindowSpec shape = WindowAt("GameWnd", "Game", 0, 0, 300, 200);
  shape.color = Rgb{0, 200, 100};
  TestWindow game(display_, shape);
  ASSERT_TRUE(game.Show());
  display_.Focus(game.Id());
  ASSERT_TRUE(GrabFrame().inFront);
  // Copies are taken before the refused grab, and the events are cleared, so any event left
  // afterwards came from the refused grab.
  const Bitmap grabbed = *frames_.grab;
  const Bitmap shown = frames_.Shown();
  progress_.events.clear();

  game.Resize(65535, 65535);
  // The refusal comes as an exception. The grab frame, the shown frame and the preview still hold
  // the first grab's picture, and no progress event is recorded.
  EXPECT_THROW(GrabFrame(), FrameTooLargeError);
  EXPECT_EQ(*frames_.grab, grabbed);
  EXPECT_EQ(frames_.Shown(), shown);
  EXPECT_EQ(progress_.Preview(frames_), shown) << "the preview's picture is still there";
  EXPECT_TRUE(progress_.events.empty());

  game.Resize(320, 240);
  ASSERT_TRUE(GrabFrame().inFront);
  ASSERT_EQ(frames_.grab->Width(), 320);
  // 240 client rows plus 26 band rows. Frame (310, 250) is client (310, 238), inside the 320x240
  // client.
  ASSERT_EQ(frames_.grab->Height(), 266);
  EXPECT_EQ(ChannelsOf(frames_.grab->Pixel(310, 250)), (Channels{0, 200, 100}));
}

}  // namespace
}  // namespace kestrava
