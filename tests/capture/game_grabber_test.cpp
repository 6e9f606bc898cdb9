// The grab of one tick above a fake window system: which window counts as the
// game, what lands where in the frame, what the caller hears on the way, and
// what the grab leaves behind.

#include "capture/game_grabber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>

#include "capture/brightness.h"
#include "capture/capture_file.h"
#include "capture/frame_limits.h"
#include "capture/jpeg_encoder.h"
#include "support/capture/capture_fakes.h"
#include "support/work_dir.h"

// Allocations far larger than any frame these tests grab legitimately are
// refused, and the size refused is noted: a grab that allocated for a
// huge window before checking its size fails here at once instead of taking
// the machine's memory.
namespace {
constexpr std::size_t kAllocationCap = std::size_t{64} << 20;
std::atomic<std::size_t> refusedAllocation{0};
}  // namespace

void* operator new(std::size_t size) {
  if (size > kAllocationCap) {
    refusedAllocation = size;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace kestrava {
namespace {

using testing::EnsureGuiApplication;
using testing::FakeWindowSystem;
using testing::LocalMoment;
using testing::RecordingProgress;
using testing::ScreenPixel;
using testing::StepClock;
using testsupport::CurrentDirectory;
using testsupport::TempDir;

constexpr Rect kClient{100, 50, 740, 530};  // 640 x 480

bool Same(Rgb a, Rgb b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

const std::vector<std::string> kEveryStep{RecordingProgress::kCopyStarting,
                                          RecordingProgress::kFrameAdjusted,
                                          RecordingProgress::kPictureEncoded};

// ---------------------------------------------------------------------------
// The grab.

class GameGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    request_.gameIdentifier = "QuakeWnd";
    request_.captureFolder = dir_.Path().string();
    request_.captionText = "";
    frames_.grab.emplace();
    frames_.show.emplace();
  }

  // A foreground window of the chosen game with the given client area.
  WindowId GameInFront(Rect client = kClient) {
    const WindowId game = windows_.Add("Quake", "QuakeWnd", client);
    windows_.foreground = game;
    return game;
  }

  GrabResult GrabFrame() { return grabber_.GrabGameFrame(request_, frames_, progress_); }

  std::vector<std::string> CaptureFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().extension() == ".jpg") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  Bitmap& Grabbed() { return *frames_.grab; }

  TempDir dir_;
  FakeWindowSystem windows_;
  StepClock clock_{LocalMoment(2026, 12, 7, 9, 5, 3)};
  RecordingProgress progress_;
  GrabRequest request_;
  GrabFrames frames_;
  GameGrabber grabber_{windows_, clock_.Source()};
};

TEST_F(GameGrabberTest, ClientAreaLandsBelowTheTopBandWithTheRowsBelowItUnder) {
  GameInFront();
  const GrabResult result = GrabFrame();

  ASSERT_TRUE(result.inFront);
  ASSERT_EQ(Grabbed().Width(), 640);
  ASSERT_EQ(Grabbed().Height(), 506);
  ASSERT_EQ(windows_.copiedAreas.size(), 1u);
  const Rect area = windows_.copiedAreas[0];
  EXPECT_EQ((std::array<int, 4>{area.left, area.top, area.right, area.bottom}),
            (std::array<int, 4>{100, 50, 740, 556}));
  // Rows 12..491 are the client rows 0..479, rows 492..505 the screen rows
  // right below the client area.
  for (int y = 12; y < 506; ++y) {
    for (int x : {0, 1, 319, 638, 639}) {
      ASSERT_TRUE(Same(Grabbed().Pixel(x, y), ScreenPixel(100 + x, 50 + y - 12)))
          << "x " << x << " y " << y;
    }
  }
  // The top band is the fill of the first sizing: white.
  for (int y = 0; y < 12; ++y) {
    ASSERT_TRUE(Same(Grabbed().Pixel(320, y), Rgb{255, 255, 255})) << "y " << y;
  }
  EXPECT_TRUE(Same(frames_.fill, Rgb{0, 0, 0}));
}

TEST_F(GameGrabberTest, InGameReportsEveryStepAndReturnsThePicture) {
  GameInFront();
  request_.quality = 55;
  const GrabResult result = GrabFrame();

  EXPECT_EQ(progress_.events, kEveryStep);
  // No capture file asked for: the picture is returned only, and the clock
  // is not read.
  EXPECT_TRUE(CaptureFiles().empty());
  EXPECT_TRUE(result.captureFile.empty());
  EXPECT_TRUE(clock_.readings.empty());
  EXPECT_EQ(result.jpeg, EncodeJpeg(frames_.Shown(), 55));
  EXPECT_EQ(progress_.Preview(frames_), frames_.Shown());
}

struct MatchCase {
  const char* name;
  std::string title;
  std::string className;
  std::string identifier;
  bool expected;
};

class GameGrabberMatch : public GameGrabberTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(GameGrabberMatch, ClassOrTitleEqualsTheIdentifierExactly) {
  const MatchCase& c = GetParam();
  request_.gameIdentifier = c.identifier;
  windows_.foreground = windows_.Add(c.title, c.className, kClient);
  const GrabResult result = GrabFrame();
  EXPECT_EQ(result.inFront, c.expected);
  EXPECT_EQ(progress_.Count(RecordingProgress::kCopyStarting), c.expected ? 1 : 0);
}

const std::string k255(255, 'g');

INSTANTIATE_TEST_SUITE_P(
    Cases, GameGrabberMatch,
    ::testing::Values(
        MatchCase{"ClassWhateverTheTitle", "Main menu", "QuakeWnd", "QuakeWnd", true},
        MatchCase{"TitleWhateverTheClass", "Doom", "SDL_app", "Doom", true},
        MatchCase{"ClassDiffersInCase", "x", "quakewnd", "QuakeWnd", false},
        MatchCase{"TitleDiffersInCase", "DOOM", "SDL_app", "Doom", false},
        MatchCase{"PartOfTheTitle", "Doom - E1M1", "SDL_app", "Doom", false},
        MatchCase{"TitleWithTrailingBlank", "Doom ", "SDL_app", "Doom", false},
        // The empty identifier stands for "Add/Remove games".
        MatchCase{"AddRemoveGamesMatchesAnUntitledWindow", "", "xterm", "", true},
        MatchCase{"AddRemoveGamesMissesATitledWindow", "bash", "xterm", "", false},
        // Names are compared cut to 255 bytes, so a longer identifier never
        // matches and a longer title matches its first 255 bytes.
        MatchCase{"IdentifierOverTheCutNeverMatches", k255 + "g", "c", k255 + "g", false},
        MatchCase{"LongTitleMatchesItsFirst255Bytes", k255 + "tail", "c", k255, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GameGrabberTest, AwayFromGameTouchesNothing) {
  GameInFront();
  windows_.foreground = windows_.Add("Terminal", "XTerm", Rect{0, 0, 300, 200});
  Grabbed().Resize(2, 2, Rgb{1, 2, 3});
  const Bitmap before = Grabbed();

  const GrabResult result = GrabFrame();

  EXPECT_FALSE(result.inFront);
  EXPECT_TRUE(progress_.events.empty());
  EXPECT_EQ(Grabbed(), before);
  EXPECT_TRUE(frames_.show->Empty());
  EXPECT_FALSE(progress_.shown.has_value());
  EXPECT_TRUE(result.jpeg.empty());
  EXPECT_TRUE(windows_.copiedAreas.empty());
  EXPECT_TRUE(Same(frames_.fill, Rgb{255, 255, 255}));
}

TEST_F(GameGrabberTest, NoForegroundWindowIsAway) {
  GameInFront();
  windows_.foreground = 0;
  EXPECT_FALSE(GrabFrame().inFront);
}

TEST_F(GameGrabberTest, GrabsTheUppermostWindowOfTheForegroundClass) {
  // Matched by title, but an earlier window of the same class is the one
  // found by the look-up, and so the one grabbed.
  const WindowId upper = windows_.Add("Doom launcher", "SDL_app", Rect{10, 20, 330, 260});
  windows_.foreground = windows_.Add("Doom - id Software", "SDL_app", kClient);
  ASSERT_NE(upper, windows_.foreground);
  request_.gameIdentifier = "Doom - id Software";
  ASSERT_TRUE(GrabFrame().inFront);
  EXPECT_EQ(Grabbed().Width(), 320);
  EXPECT_EQ(Grabbed().Height(), 266);
  EXPECT_TRUE(Same(Grabbed().Pixel(5, 12), ScreenPixel(15, 20)));
}

struct UngrabbableCase {
  const char* name;
  std::optional<Rect> client;
  bool lookupFails;
};

class GameGrabberUngrabbable : public GameGrabberTest,
                               public ::testing::WithParamInterface<UngrabbableCase> {};

// The window matched but cannot give a picture: the grab counts as away from
// the game, and nothing of the frames or the preview changes.
TEST_P(GameGrabberUngrabbable, CountsAsAwayAndTouchesNothing) {
  GameInFront(Rect{});
  windows_.foreground = windows_.Add("Quake", "QuakeWnd2", GetParam().client);
  request_.gameIdentifier = "QuakeWnd2";
  windows_.classLookupFails = GetParam().lookupFails;
  Grabbed().Resize(3, 3, Rgb{7, 7, 7});
  const Bitmap before = Grabbed();

  const GrabResult result = GrabFrame();

  EXPECT_FALSE(result.inFront);
  EXPECT_TRUE(progress_.events.empty());
  EXPECT_EQ(Grabbed(), before);
  EXPECT_TRUE(Same(frames_.fill, Rgb{255, 255, 255}));
  EXPECT_TRUE(windows_.copiedAreas.empty());
  EXPECT_FALSE(progress_.shown.has_value());
  EXPECT_TRUE(result.jpeg.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameGrabberUngrabbable,
    ::testing::Values(UngrabbableCase{"GoneAtLookUp", kClient, true},
                      UngrabbableCase{"NotQueryable", std::nullopt, false},
                      UngrabbableCase{"ZeroWidth", Rect{10, 10, 10, 200}, false},
                      UngrabbableCase{"ZeroHeight", Rect{10, 10, 300, 10}, false},
                      UngrabbableCase{"Inverted", Rect{300, 200, 10, 10}, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GameGrabberTest, UnreadableScreenIsAnError) {
  GameInFront();
  windows_.screenReadable = false;
  try {
    GrabFrame();
    FAIL() << "no error for an unreadable screen";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "The screen cannot be read");
  }
  EXPECT_EQ(progress_.events, std::vector<std::string>{RecordingProgress::kCopyStarting});
  EXPECT_FALSE(progress_.shown.has_value());
}

TEST_F(GameGrabberTest, MissingBitmapsAreCreatedOnDemand) {
  GameInFront(Rect{0, 0, 64, 40});
  frames_.grab.reset();
  frames_.show.reset();
  const GrabResult result = GrabFrame();
  ASSERT_TRUE(frames_.grab && frames_.show);
  EXPECT_EQ(frames_.Shown().Width(), 64);
  EXPECT_EQ(frames_.Shown().Height(), 66);
  EXPECT_FALSE(result.jpeg.empty());
}

// ---------------------------------------------------------------------------
// Caption bands.

class GameGrabberCaption : public GameGrabberTest {
 protected:
  // Every pixel of a caption cell is a letter or the cell's background.
  static void ExpectOnlyCaptionColours(const Bitmap& cell) {
    int letters = 0;
    for (int y = 0; y < cell.Height(); ++y) {
      for (int x = 0; x < cell.Width(); ++x) {
        const Rgb p = cell.Pixel(x, y);
        if (Same(p, kCaptionTextColour)) {
          ++letters;
        } else {
          ASSERT_TRUE(Same(p, kCaptionBackground)) << "x " << x << " y " << y;
        }
      }
    }
    EXPECT_GT(letters, 20);
  }

  static Bitmap Crop(const Bitmap& frame, int left, int top, int width, int height) {
    Bitmap part(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) part.SetPixel(x, y, frame.Pixel(left + x, top + y));
    }
    return part;
  }
};

TEST_F(GameGrabberCaption, StampedAtTopAndBottomLeavingTheRestOfTheBands) {
  request_.captionText = "Kestrava game cam";
  GameInFront(Rect{0, 0, 400, 100});
  GrabFrame();

  const Bitmap& cell = RenderCaptionCell(request_.captionText);
  ASSERT_EQ(cell.Height(), 13);
  ASSERT_GT(cell.Width(), 40);
  ASSERT_LT(cell.Width(), 200);
  ExpectOnlyCaptionColours(cell);

  const int height = Grabbed().Height();
  ASSERT_EQ(height, 126);
  EXPECT_EQ(Crop(Grabbed(), 0, 0, cell.Width(), 13), cell);            // rows 0..12
  EXPECT_EQ(Crop(Grabbed(), 0, height - 14, cell.Width(), 13), cell);  // rows H-14..H-2
  // The last row keeps the copied pixels below the cell.
  EXPECT_TRUE(Same(Grabbed().Pixel(3, height - 1), ScreenPixel(3, height - 13)));
  // Beside the cells: the white of the first sizing in the top band, the
  // picture in row 12 and the copied rows in the bottom band.
  const int beside = cell.Width() + 5;
  for (int y = 0; y < 12; ++y) {
    ASSERT_TRUE(Same(Grabbed().Pixel(beside, y), Rgb{255, 255, 255})) << "y " << y;
  }
  EXPECT_TRUE(Same(Grabbed().Pixel(beside, 12), ScreenPixel(beside, 0)));
  EXPECT_TRUE(Same(Grabbed().Pixel(beside, height - 14), ScreenPixel(beside, height - 26)));
}

TEST_F(GameGrabberCaption, EnlargedFrameAddsBlackBesideTheEarlierWhite) {
  request_.captionText = "Cam";
  const WindowId game = GameInFront(Rect{0, 0, 200, 50});
  GrabFrame();
  windows_.SetClient(game, Rect{0, 0, 300, 80});
  GrabFrame();

  ASSERT_EQ(Grabbed().Width(), 300);
  for (int y = 0; y < 12; ++y) {
    ASSERT_TRUE(Same(Grabbed().Pixel(150, y), Rgb{255, 255, 255})) << "y " << y;
    ASSERT_TRUE(Same(Grabbed().Pixel(250, y), Rgb{0, 0, 0})) << "y " << y;
  }
}

TEST_F(GameGrabberCaption, WiderThanTheFrameIsCutAtTheRightEdge) {
  request_.captionText = std::string(60, 'W');
  GameInFront(Rect{0, 0, 50, 30});
  GrabFrame();
  const Bitmap& cell = RenderCaptionCell(request_.captionText);
  ASSERT_GT(cell.Width(), 50);
  EXPECT_EQ(Crop(Grabbed(), 0, 0, 50, 13), Crop(cell, 0, 0, 50, 13));
  EXPECT_EQ(Crop(Grabbed(), 0, Grabbed().Height() - 14, 50, 13), Crop(cell, 0, 0, 50, 13));
}

// ---------------------------------------------------------------------------
// Brightness, preview, picture and file.

TEST_F(GameGrabberTest, BrightnessGoesIntoTheShownFrameAndThePreview) {
  request_.captionText = "Kestrava";
  request_.brightness = 50;
  GameInFront(Rect{0, 0, 120, 40});
  GrabFrame();

  const Bitmap& grab = Grabbed();
  const Bitmap& show = *frames_.show;
  ASSERT_EQ(show.Width(), grab.Width());
  ASSERT_EQ(show.Height(), grab.Height());
  for (std::size_t i = 0; i < grab.Pixels().size(); ++i) {
    ASSERT_EQ(int{show.Pixels()[i]}, std::min(int{grab.Pixels()[i]} + 50, 255)) << "byte " << i;
  }
  // The caption's colours shift with the rest.
  const Rgb corner = show.Pixel(0, 0);
  EXPECT_TRUE(Same(corner, Rgb{50, 50, 50}) || Same(corner, Rgb{255, 255, 50}));
  EXPECT_EQ(progress_.Preview(frames_), show);
}

// At brightness 0 the shown frame is the grabbed one itself: nothing is
// adjusted or kept twice, and the picture sent is the grabbed one.
TEST_F(GameGrabberTest, BrightnessZeroShowsAndSendsTheGrabbedFrameItself) {
  request_.captionText = "Kestrava";
  request_.brightness = 40;
  GameInFront(Rect{0, 0, 120, 40});
  GrabFrame();
  ASSERT_FALSE(frames_.show->Empty());
  request_.brightness = 0;
  const GrabResult result = GrabFrame();

  EXPECT_EQ(&frames_.Shown(), &*frames_.grab);
  EXPECT_TRUE(frames_.show->Empty()) << "the adjusted copy is given up";
  EXPECT_EQ(result.jpeg, EncodeJpeg(Grabbed(), request_.quality));
  EXPECT_EQ(progress_.Preview(frames_), Grabbed());
}

TEST_F(GameGrabberTest, PreviewKeepsItsPictureWhenTheSliderMoves) {
  GameInFront(Rect{0, 0, 30, 20});
  for (const int atGrab : {0, 30}) {
    request_.brightness = atGrab;
    GrabFrame();
    const std::optional<Bitmap> shown = progress_.Preview(frames_);
    ASSERT_TRUE(shown.has_value());
    for (const int slider : {-100, 0, atGrab}) {
      grabber_.ApplyBrightness(frames_, slider);  // the slider moves between grabs
      EXPECT_EQ(progress_.Preview(frames_), shown) << atGrab << " then " << slider;
    }
    grabber_.ApplyBrightness(frames_, -100);
    EXPECT_NE(frames_.Shown(), *shown);
  }
}

TEST_F(GameGrabberTest, ApplyBrightnessRecomputesTheShownFrameFromTheGrabbedOne) {
  Grabbed().Resize(4, 4, Rgb{100, 100, 100});
  grabber_.ApplyBrightness(frames_, -25);
  ASSERT_EQ(frames_.show->Width(), 4);
  EXPECT_TRUE(Same(frames_.show->Pixel(3, 3), Rgb{75, 75, 75}));
  EXPECT_TRUE(Same(Grabbed().Pixel(3, 3), Rgb{100, 100, 100}));
}

TEST_F(GameGrabberTest, ApplyBrightnessWithoutBitmapsCreatesEmptyOnes) {
  frames_.grab.reset();
  frames_.show.reset();
  grabber_.ApplyBrightness(frames_, 0);
  ASSERT_TRUE(frames_.grab && frames_.show);
  EXPECT_TRUE(frames_.Shown().Empty());
}

// ---------------------------------------------------------------------------
// Frame sizes. A window can claim any size; the frame is W x (h + 26).

struct TooLargeCase {
  const char* name;
  Rect client;
  std::int64_t frameWidth;
  std::int64_t frameHeight;
};
void PrintTo(const TooLargeCase& c, std::ostream* os) {
  *os << c.name;
}

class GameGrabberTooLarge : public GameGrabberTest,
                            public ::testing::WithParamInterface<TooLargeCase> {};

// Refused with a clear error before anything is allocated for the frame:
// what the last grab left stays, and the next grab of a sane window works.
TEST_P(GameGrabberTooLarge, RefusedBeforeAllocatingAndTheNextGrabWorks) {
  const TooLargeCase& c = GetParam();
  const WindowId game = GameInFront(Rect{0, 0, 40, 30});
  GrabFrame();
  const Bitmap grabbed = Grabbed();
  const Bitmap shown = frames_.Shown();
  const std::optional<Bitmap> previous = progress_.Preview(frames_);
  request_.saveCaptureFile = true;
  windows_.SetClient(game, c.client);
  windows_.copiedAreas.clear();
  progress_.events.clear();
  refusedAllocation = 0;

  try {
    GrabFrame();
    FAIL() << "no error for a frame of " << c.frameWidth << " x " << c.frameHeight;
  } catch (const FrameTooLargeError& error) {
    EXPECT_EQ(error.Width(), c.frameWidth);
    EXPECT_EQ(error.Height(), c.frameHeight);
  }

  EXPECT_EQ(refusedAllocation, 0u) << "bytes asked for";
  EXPECT_EQ(Grabbed(), grabbed);
  EXPECT_EQ(frames_.Shown(), shown);
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(progress_.Preview(frames_), previous);
  EXPECT_TRUE(progress_.events.empty());
  EXPECT_TRUE(windows_.copiedAreas.empty());
  EXPECT_TRUE(CaptureFiles().empty());

  windows_.SetClient(game, Rect{0, 0, 50, 40});
  const GrabResult result = GrabFrame();
  EXPECT_TRUE(result.inFront);
  EXPECT_EQ(Grabbed().Width(), 50);
  EXPECT_EQ(Grabbed().Height(), 66);
  EXPECT_EQ(result.jpeg, EncodeJpeg(frames_.Shown(), request_.quality));
  EXPECT_EQ(CaptureFiles().size(), 1u);
}

constexpr std::int32_t kMinInt32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxInt32 = std::numeric_limits<std::int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, GameGrabberTooLarge,
    ::testing::Values(
        // The largest window X11 can report.
        TooLargeCase{"LargestX11Window", Rect{0, 0, 65535, 65535}, 65535, 65561},
        // One pixel past what libjpeg takes on a side, the bands counted.
        TooLargeCase{"WiderThanJpeg", Rect{0, 0, 65501, 2}, 65501, 28},
        TooLargeCase{"HigherThanJpegWithTheBands", Rect{5, 5, 7, 5 + 65475}, 2, 65501},
        // Within JPEG's sides, but more pixels than a frame may hold.
        TooLargeCase{"MorePixelsThanAFrameHolds", Rect{0, 0, 8192, 4097}, 8192, 4123},
        TooLargeCase{"WidthBeyond32Bits", Rect{kMinInt32, 0, kMaxInt32, 10}, 4294967295, 36}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FrameTooLargeErrorTest, MessageGivesTheSizeAndTheLimits) {
  EXPECT_STREQ(FrameTooLargeError(65535, 65561).what(),
               "The game window is too large to capture: its picture would be 65535 x 65561 "
               "pixels, and a picture can be at most 65500 pixels wide or high and 33554432 "
               "pixels in all");
}

// The largest sides JPEG takes are grabbed and sent.
TEST_F(GameGrabberTest, FrameAsWideOrAsHighAsJpegTakesIsSent) {
  const WindowId game = GameInFront(Rect{0, 0, 65500, 2});
  for (const Rect client : {Rect{0, 0, 65500, 2}, Rect{0, 0, 2, 65474}}) {
    windows_.SetClient(game, client);
    const GrabResult result = GrabFrame();
    ASSERT_TRUE(result.inFront);
    EXPECT_EQ(Grabbed().Width(), client.right);
    EXPECT_EQ(Grabbed().Height(), client.bottom + 26);
    ASSERT_FALSE(result.jpeg.empty());
    EXPECT_EQ(result.jpeg, EncodeJpeg(frames_.Shown(), request_.quality));
  }
}

TEST_F(GameGrabberTest, CaptureFileHoldsThePictureUnderTheTimeStamp) {
  request_.saveCaptureFile = true;
  GameInFront(Rect{0, 0, 80, 60});
  const GrabResult result = GrabFrame();

  EXPECT_EQ(progress_.events, kEveryStep);
  // The name comes from the clock at the moment of saving, its one reading.
  ASSERT_EQ(clock_.readings.size(), 1u);
  const std::string name = CaptureStamp(clock_.readings[0]) + ".jpg";
  EXPECT_EQ(name, "12726953.jpg");
  EXPECT_EQ(CaptureFiles(), (std::vector<std::string>{name}));
  EXPECT_EQ(result.captureFile, dir_ / name);
  ASSERT_FALSE(result.jpeg.empty());
  EXPECT_EQ(testsupport::ReadBytes(dir_ / name), result.jpeg);
}

TEST_F(GameGrabberTest, GrabsInOneSecondKeepEveryPicture) {
  StepClock frozen(LocalMoment(2026, 12, 7, 9, 5, 3), std::chrono::seconds(0));
  GameGrabber grabber(windows_, frozen.Source());
  request_.saveCaptureFile = true;
  GameInFront(Rect{0, 0, 40, 30});
  const GrabResult first = grabber.GrabGameFrame(request_, frames_, progress_);
  request_.brightness = 40;  // a different picture the second time
  const GrabResult second = grabber.GrabGameFrame(request_, frames_, progress_);

  EXPECT_EQ(CaptureFiles(), (std::vector<std::string>{"12726953-2.jpg", "12726953.jpg"}));
  EXPECT_EQ(first.captureFile, dir_ / "12726953.jpg");
  EXPECT_EQ(second.captureFile, dir_ / "12726953-2.jpg");
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "12726953.jpg"), first.jpeg);
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "12726953-2.jpg"), second.jpeg);
}

TEST_F(GameGrabberTest, UncreatableCaptureFileFailsAfterThePictureWasReported) {
  StepClock frozen(LocalMoment(2026, 12, 7, 9, 5, 3), std::chrono::seconds(0));
  GameGrabber grabber(windows_, frozen.Source());
  request_.saveCaptureFile = true;
  request_.captureFolder = dir_ / "no-such-folder";
  GameInFront(Rect{0, 0, 40, 30});
  try {
    grabber.GrabGameFrame(request_, frames_, progress_);
    FAIL() << "no error for a missing capture folder";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file " + (dir_ / "no-such-folder") + "/12726953.jpg");
  }
  EXPECT_EQ(progress_.events, kEveryStep);
  EXPECT_TRUE(progress_.shown.has_value());
}

// ---------------------------------------------------------------------------
// A screen that arrives in bands: the encoder starts on the first rows while
// later ones are still copied, and the result must not depend on where the
// bands fall, least of all around the caption cells.

struct BandCase {
  const char* name;
  int reportEveryRows;
  int brightness;
};

class GameGrabberBands : public GameGrabberTest, public ::testing::WithParamInterface<BandCase> {};

TEST_P(GameGrabberBands, SameFrameJpegAndPreviewAsTheWholeCopy) {
  const BandCase& param = GetParam();
  request_.captionText = "Kestrava banded caption";
  request_.brightness = param.brightness;
  // An odd size, so neither the bands nor the encoder's batches of rows fit
  // the frame evenly.
  GameInFront(Rect{3, 2, 3 + 61, 2 + 37});
  windows_.reportEveryRows = param.reportEveryRows;

  const GrabResult result = GrabFrame();

  // A second grabber over the same screen, copied in one piece.
  FakeWindowSystem whole;
  whole.foreground = whole.Add("Quake", "QuakeWnd", Rect{3, 2, 3 + 61, 2 + 37});
  GrabFrames expectedFrames;
  RecordingProgress expectedProgress;
  GameGrabber plain(whole, clock_.Source());
  const GrabResult expected = plain.GrabGameFrame(request_, expectedFrames, expectedProgress);

  EXPECT_EQ(windows_.reportedRows.empty(), param.reportEveryRows == 0);
  EXPECT_EQ(*frames_.grab, *expectedFrames.grab);
  Bitmap adjusted;
  ApplyBrightnessOffset(*frames_.grab, adjusted, param.brightness);
  EXPECT_EQ(frames_.Shown(), adjusted);
  EXPECT_EQ(progress_.Preview(frames_), adjusted);
  EXPECT_EQ(result.jpeg, EncodeJpeg(adjusted, request_.quality));
  EXPECT_EQ(result.jpeg, expected.jpeg);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, GameGrabberBands,
    ::testing::Values(BandCase{"RowByRow", 1, 50}, BandCase{"FiveRows", 5, -75},
                      BandCase{"ThirteenRows", 13, 0}, BandCase{"FourteenRows", 14, 125},
                      BandCase{"NotTold", 0, 50}),
    [](const ::testing::TestParamInfo<BandCase>& band) { return std::string(band.param.name); });

// The grab rewrote the frames before the screen gave out: the preview's
// picture is reported gone rather than read back half new.
TEST_F(GameGrabberTest, ScreenLostPartWayTellsThePreviewItsPictureIsGone) {
  const WindowId game = GameInFront(Rect{0, 0, 40, 60});
  GrabFrame();
  ASSERT_TRUE(progress_.Preview(frames_).has_value());
  request_.brightness = 100;
  progress_.events.clear();
  // The encoder has had rows to work on when the screen gives out.
  windows_.SetClient(game, Rect{5, 5, 45, 65});
  windows_.reportEveryRows = 4;
  windows_.failAfterRows = 30;

  EXPECT_THROW(GrabFrame(), std::runtime_error);

  EXPECT_FALSE(windows_.reportedRows.empty());
  EXPECT_FALSE(progress_.Preview(frames_).has_value());
  EXPECT_EQ(progress_.events, std::vector<std::string>{RecordingProgress::kCopyStarting});

  // The grabber is whole afterwards: the next grab works.
  windows_.failAfterRows = -1;
  const GrabResult result = GrabFrame();
  EXPECT_EQ(result.jpeg, EncodeJpeg(frames_.Shown(), request_.quality));
}

TEST_F(GameGrabberTest, SliderAfterAGrabLeavesThePreviewOfEveryLaterGrab) {
  // The frames are used again from grab to grab; a slider move after any
  // grab must still leave that grab's preview alone, and a later grab
  // replaces it.
  GameInFront(Rect{0, 0, 16, 9});
  std::optional<Bitmap> earlier;
  for (int grab = 0; grab < 3; ++grab) {
    request_.brightness = 10 * grab;
    GrabFrame();
    const std::optional<Bitmap> preview = progress_.Preview(frames_);
    ASSERT_TRUE(preview.has_value());
    EXPECT_NE(preview, earlier) << "grab " << grab;
    grabber_.ApplyBrightness(frames_, -100);
    EXPECT_EQ(progress_.Preview(frames_), preview) << "grab " << grab;
    EXPECT_NE(frames_.Shown(), *preview) << "grab " << grab;
    earlier = preview;
  }
}

}  // namespace
}  // namespace kestrava
