// The grab of one tick above a fake window system: which window counts as the
// game, what lands where in the frame, and what the tick leaves behind.

#include "capture/game_grabber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/form_state.h"
#include "capture/brightness.h"
#include "capture/capture_file.h"
#include "capture/jpeg_encoder.h"
#include "support/capture/capture_fakes.h"
#include "support/work_dir.h"
#include "text/locale_text.h"

namespace kestrava {
namespace {

using testing::EnsureGuiApplication;
using testing::FakeWindowSystem;
using testing::LocalMoment;
using testing::RecordingView;
using testing::ScreenPixel;
using testing::StepClock;
using testsupport::CurrentDirectory;
using testsupport::TempDir;

constexpr Rect kClient{100, 50, 740, 530};  // 640 x 480

bool Same(Rgb a, Rgb b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// ---------------------------------------------------------------------------
// The identifier the selector stands for.

struct ChoiceCase {
  const char* name;
  std::vector<std::string> ids;  // the selector holds as many items
  int index;
  const char* expected;  // nullptr: an error
  const char* error;
};

class ChooseIdentifier : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseIdentifier, PicksTheEntryOrFails) {
  const ChoiceCase& c = GetParam();
  FormState form;
  form.gameIds = c.ids;
  form.gameItems.assign(c.ids.size(), "item");
  form.gameIndex = c.index;
  if (c.expected != nullptr) {
    EXPECT_EQ(ChooseGameIdentifier(form), c.expected);
  } else {
    try {
      ChooseGameIdentifier(form);
      FAIL() << "no error";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseIdentifier,
    ::testing::Values(
        ChoiceCase{"First", {"QuakeWnd", "Doom", kAddRemoveGames}, 0, "QuakeWnd", nullptr},
        ChoiceCase{"Middle", {"QuakeWnd", "Doom", kAddRemoveGames}, 1, "Doom", nullptr},
        ChoiceCase{"AddRemoveGamesIsEmpty", {"QuakeWnd", kAddRemoveGames}, 1, "", nullptr},
        ChoiceCase{"NothingSelected",
                   {"QuakeWnd", kAddRemoveGames},
                   -1,
                   nullptr,
                   "List index out of bounds (-1)"},
        ChoiceCase{"PastTheEnd",
                   {"QuakeWnd", kAddRemoveGames},
                   5,
                   nullptr,
                   "List index out of bounds (5)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ChooseIdentifierLists, IdentifiersShorterThanTheSelectorFailOnTheMissingEntry) {
  FormState form;
  form.gameItems = {"Quake", "Doom", kAddRemoveGames};
  form.gameIds = {"QuakeWnd"};
  form.gameIndex = 1;
  EXPECT_THROW(
      {
        try {
          ChooseGameIdentifier(form);
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "List index out of bounds (1)");
          throw;
        }
      },
      std::runtime_error);
}

// ---------------------------------------------------------------------------
// The grab.

class GameGrabberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    form_.view = &view_;
    form_.gameItems = {"Quake", "Doom", kAddRemoveGames};
    form_.gameIds = {"QuakeWnd", "Doom - id Software", kAddRemoveGames};
    form_.gameIndex = 0;
    form_.startDir = dir_.Path().string();
    form_.captionText = "";
    form_.grabBitmap.emplace();
    form_.showBitmap.emplace();
    form_.captureStream = std::make_shared<std::vector<unsigned char>>();
  }

  // A foreground window of the chosen game with the given client area.
  WindowId GameInFront(Rect client = kClient) {
    const WindowId game = windows_.Add("Quake", "QuakeWnd", client);
    windows_.foreground = game;
    return game;
  }

  std::vector<std::string> TraceLines() const {
    return SplitLines(testsupport::ReadWholeFile(dir_ / "jpeg.txt"));
  }

  std::vector<std::string> CaptureFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().extension() == ".jpg") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  Bitmap& Grab() { return *form_.grabBitmap; }

  TempDir dir_;
  CurrentDirectory inside_{dir_.Path()};  // "jpeg.txt" is relative
  FakeWindowSystem windows_;
  StepClock clock_{LocalMoment(2026, 12, 7, 9, 5, 3)};
  RecordingView view_;
  FormState form_;
  GameGrabber grabber_{windows_, clock_};
};

TEST_F(GameGrabberTest, ClientAreaLandsBelowTheTopBandWithTheRowsBelowItUnder) {
  GameInFront();
  grabber_.GrabGameFrame(form_);

  ASSERT_TRUE(form_.inGame);
  ASSERT_EQ(Grab().Width(), 640);
  ASSERT_EQ(Grab().Height(), 506);
  ASSERT_EQ(windows_.copiedAreas.size(), 1u);
  const Rect area = windows_.copiedAreas[0];
  EXPECT_EQ((std::array<int, 4>{area.left, area.top, area.right, area.bottom}),
            (std::array<int, 4>{100, 50, 740, 556}));
  // Rows 12..491 are the client rows 0..479, rows 492..505 the screen rows
  // right below the client area.
  for (int y = 12; y < 506; ++y) {
    for (int x : {0, 1, 319, 638, 639}) {
      ASSERT_TRUE(Same(Grab().Pixel(x, y), ScreenPixel(100 + x, 50 + y - 12)))
          << "x " << x << " y " << y;
    }
  }
  // The top band is the fill of the first sizing: white.
  for (int y = 0; y < 12; ++y) {
    ASSERT_TRUE(Same(Grab().Pixel(320, y), Rgb{255, 255, 255})) << "y " << y;
  }
  EXPECT_FALSE(form_.awayVisible);
  EXPECT_TRUE(Same(form_.grabBrush, Rgb{0, 0, 0}));
}

TEST_F(GameGrabberTest, InGameWritesTwoTraceLinesAndTheStatusesOfAGrab) {
  GameInFront();
  form_.quality = 55;
  grabber_.GrabGameFrame(form_);

  ASSERT_GE(clock_.readings.size(), 2u);
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{text::LongTimeText(clock_.readings[0]),
                                                    text::LongTimeText(clock_.readings[1])}));
  EXPECT_EQ(view_.statuses, (std::vector<std::string>{"Grabbing Pic", "Saving JPEG"}));
  EXPECT_EQ(form_.status, "Saving JPEG");
  // Not in capture mode: the picture goes to the stream only.
  EXPECT_TRUE(CaptureFiles().empty());
  ASSERT_TRUE(form_.captureStream);
  EXPECT_EQ(*form_.captureStream, EncodeJpeg(*form_.showBitmap, 55));
  ASSERT_TRUE(form_.preview.has_value());
  EXPECT_EQ(*form_.preview, *form_.showBitmap);
  EXPECT_EQ(view_.previewChanges, 1);
  EXPECT_TRUE(form_.brightnessEnabled);
}

struct MatchCase {
  const char* name;
  std::string title;
  std::string className;
  std::string identifier;
  bool addRemoveChosen;
  bool expected;
};

class GameGrabberMatch : public GameGrabberTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(GameGrabberMatch, ClassOrTitleEqualsTheIdentifierExactly) {
  const MatchCase& c = GetParam();
  form_.gameIds = {c.identifier, kAddRemoveGames};
  form_.gameItems = {"Game", kAddRemoveGames};
  form_.gameIndex = c.addRemoveChosen ? 1 : 0;
  windows_.foreground = windows_.Add(c.title, c.className, kClient);
  grabber_.GrabGameFrame(form_);
  EXPECT_EQ(form_.inGame, c.expected);
  EXPECT_EQ(TraceLines().size(), c.expected ? 2u : 1u);
}

const std::string k255(255, 'g');

INSTANTIATE_TEST_SUITE_P(
    Cases, GameGrabberMatch,
    ::testing::Values(
        MatchCase{"ClassWhateverTheTitle", "Main menu", "QuakeWnd", "QuakeWnd", false, true},
        MatchCase{"TitleWhateverTheClass", "Doom", "SDL_app", "Doom", false, true},
        MatchCase{"ClassDiffersInCase", "x", "quakewnd", "QuakeWnd", false, false},
        MatchCase{"TitleDiffersInCase", "DOOM", "SDL_app", "Doom", false, false},
        MatchCase{"PartOfTheTitle", "Doom - E1M1", "SDL_app", "Doom", false, false},
        MatchCase{"TitleWithTrailingBlank", "Doom ", "SDL_app", "Doom", false, false},
        MatchCase{"AddRemoveGamesMatchesAnUntitledWindow", "", "xterm", "", true, true},
        MatchCase{"AddRemoveGamesMissesATitledWindow", "bash", "xterm", "", true, false},
        // Names are compared cut to 255 bytes, so a longer identifier never
        // matches and a longer title matches its first 255 bytes.
        MatchCase{"IdentifierOverTheCutNeverMatches", k255 + "g", "c", k255 + "g", false, false},
        MatchCase{"LongTitleMatchesItsFirst255Bytes", k255 + "tail", "c", k255, false, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GameGrabberTest, AwayFromGameTouchesNothingButTheFirstTraceLine) {
  GameInFront();
  windows_.foreground = windows_.Add("Terminal", "XTerm", Rect{0, 0, 300, 200});
  form_.status = "Waiting for game to start";
  Grab().Resize(2, 2, Rgb{1, 2, 3});
  const Bitmap before = Grab();

  grabber_.GrabGameFrame(form_);

  EXPECT_FALSE(form_.inGame);
  EXPECT_EQ(TraceLines().size(), 1u);
  EXPECT_TRUE(view_.statuses.empty());
  EXPECT_EQ(form_.status, "Waiting for game to start");
  EXPECT_TRUE(form_.awayVisible);
  EXPECT_EQ(Grab(), before);
  EXPECT_FALSE(form_.preview.has_value());
  EXPECT_TRUE(form_.captureStream->empty());
  EXPECT_TRUE(windows_.copiedAreas.empty());
  EXPECT_FALSE(form_.brightnessEnabled);
}

TEST_F(GameGrabberTest, NoForegroundWindowIsAway) {
  GameInFront();
  windows_.foreground = 0;
  grabber_.GrabGameFrame(form_);
  EXPECT_FALSE(form_.inGame);
}

TEST_F(GameGrabberTest, NoSelectionFailsAfterTheFirstTraceLine) {
  GameInFront();
  form_.gameIndex = -1;
  try {
    grabber_.GrabGameFrame(form_);
    FAIL() << "no error without a selection";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "List index out of bounds (-1)");
  }
  EXPECT_FALSE(form_.inGame);
  EXPECT_EQ(TraceLines().size(), 1u);
  EXPECT_TRUE(windows_.copiedAreas.empty());
}

TEST_F(GameGrabberTest, GrabsTheUppermostWindowOfTheForegroundClass) {
  // Matched by title, but an earlier window of the same class is the one
  // found by the look-up, and so the one grabbed.
  const WindowId upper = windows_.Add("Doom launcher", "SDL_app", Rect{10, 20, 330, 260});
  windows_.foreground = windows_.Add("Doom - id Software", "SDL_app", kClient);
  ASSERT_NE(upper, windows_.foreground);
  form_.gameIndex = 1;
  grabber_.GrabGameFrame(form_);
  ASSERT_TRUE(form_.inGame);
  EXPECT_EQ(Grab().Width(), 320);
  EXPECT_EQ(Grab().Height(), 266);
  EXPECT_TRUE(Same(Grab().Pixel(5, 12), ScreenPixel(15, 20)));
}

struct UngrabbableCase {
  const char* name;
  std::optional<Rect> client;
  bool lookupFails;
};

class GameGrabberUngrabbable : public GameGrabberTest,
                               public ::testing::WithParamInterface<UngrabbableCase> {};

// The window matched but cannot give a picture: the tick goes on as away from
// the game, and nothing of the frame, status or preview changes.
TEST_P(GameGrabberUngrabbable, CountsAsAwayAndTouchesNothing) {
  GameInFront(Rect{});
  windows_.foreground = windows_.Add("Quake", "QuakeWnd2", GetParam().client);
  form_.gameIds[0] = "QuakeWnd2";
  windows_.classLookupFails = GetParam().lookupFails;
  form_.status = "Waiting for game to start";
  Grab().Resize(3, 3, Rgb{7, 7, 7});
  const Bitmap before = Grab();

  grabber_.GrabGameFrame(form_);

  EXPECT_FALSE(form_.inGame);
  EXPECT_TRUE(form_.awayVisible);
  EXPECT_EQ(form_.status, "Waiting for game to start");
  EXPECT_EQ(Grab(), before);
  EXPECT_TRUE(Same(form_.grabBrush, Rgb{255, 255, 255}));
  EXPECT_TRUE(windows_.copiedAreas.empty());
  EXPECT_EQ(TraceLines().size(), 1u);
  EXPECT_FALSE(form_.preview.has_value());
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
  EXPECT_THROW(grabber_.GrabGameFrame(form_), std::runtime_error);
  EXPECT_TRUE(form_.captureStream->empty());
  EXPECT_FALSE(form_.preview.has_value());
}

TEST_F(GameGrabberTest, MissingBitmapsAreCreatedOnDemand) {
  GameInFront(Rect{0, 0, 64, 40});
  form_.grabBitmap.reset();
  form_.showBitmap.reset();
  form_.captureStream.reset();
  grabber_.GrabGameFrame(form_);
  ASSERT_TRUE(form_.grabBitmap && form_.showBitmap);
  EXPECT_EQ(form_.showBitmap->Width(), 64);
  EXPECT_EQ(form_.showBitmap->Height(), 66);
  ASSERT_TRUE(form_.captureStream);
  EXPECT_FALSE(form_.captureStream->empty());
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
  form_.captionText = "Kestrava game cam";
  GameInFront(Rect{0, 0, 400, 100});
  grabber_.GrabGameFrame(form_);

  const Bitmap& cell = RenderCaptionCell(form_.captionText);
  ASSERT_EQ(cell.Height(), 13);
  ASSERT_GT(cell.Width(), 40);
  ASSERT_LT(cell.Width(), 200);
  ExpectOnlyCaptionColours(cell);

  const int height = Grab().Height();
  ASSERT_EQ(height, 126);
  EXPECT_EQ(Crop(Grab(), 0, 0, cell.Width(), 13), cell);            // rows 0..12
  EXPECT_EQ(Crop(Grab(), 0, height - 14, cell.Width(), 13), cell);  // rows H-14..H-2
  // The last row keeps the copied pixels below the cell.
  EXPECT_TRUE(Same(Grab().Pixel(3, height - 1), ScreenPixel(3, height - 13)));
  // Beside the cells: the white of the first sizing in the top band, the
  // picture in row 12 and the copied rows in the bottom band.
  const int beside = cell.Width() + 5;
  for (int y = 0; y < 12; ++y) {
    ASSERT_TRUE(Same(Grab().Pixel(beside, y), Rgb{255, 255, 255})) << "y " << y;
  }
  EXPECT_TRUE(Same(Grab().Pixel(beside, 12), ScreenPixel(beside, 0)));
  EXPECT_TRUE(Same(Grab().Pixel(beside, height - 14), ScreenPixel(beside, height - 26)));
}

TEST_F(GameGrabberCaption, EnlargedFrameAddsBlackBesideTheEarlierWhite) {
  form_.captionText = "Cam";
  const WindowId game = GameInFront(Rect{0, 0, 200, 50});
  grabber_.GrabGameFrame(form_);
  windows_.SetClient(game, Rect{0, 0, 300, 80});
  grabber_.GrabGameFrame(form_);

  ASSERT_EQ(Grab().Width(), 300);
  for (int y = 0; y < 12; ++y) {
    ASSERT_TRUE(Same(Grab().Pixel(150, y), Rgb{255, 255, 255})) << "y " << y;
    ASSERT_TRUE(Same(Grab().Pixel(250, y), Rgb{0, 0, 0})) << "y " << y;
  }
}

TEST_F(GameGrabberCaption, WiderThanTheFrameIsCutAtTheRightEdge) {
  form_.captionText = std::string(60, 'W');
  GameInFront(Rect{0, 0, 50, 30});
  grabber_.GrabGameFrame(form_);
  const Bitmap& cell = RenderCaptionCell(form_.captionText);
  ASSERT_GT(cell.Width(), 50);
  EXPECT_EQ(Crop(Grab(), 0, 0, 50, 13), Crop(cell, 0, 0, 50, 13));
  EXPECT_EQ(Crop(Grab(), 0, Grab().Height() - 14, 50, 13), Crop(cell, 0, 0, 50, 13));
}

// ---------------------------------------------------------------------------
// Brightness, preview, stream and file.

TEST_F(GameGrabberTest, BrightnessGoesIntoShowBitmapAndThePreview) {
  form_.captionText = "Kestrava";
  form_.brightness = 50;
  GameInFront(Rect{0, 0, 120, 40});
  grabber_.GrabGameFrame(form_);

  EXPECT_EQ(form_.brightnessHint, "50");
  const Bitmap& grab = Grab();
  const Bitmap& show = *form_.showBitmap;
  ASSERT_EQ(show.Width(), grab.Width());
  ASSERT_EQ(show.Height(), grab.Height());
  for (std::size_t i = 0; i < grab.Pixels().size(); ++i) {
    ASSERT_EQ(int{show.Pixels()[i]}, std::min(int{grab.Pixels()[i]} + 50, 255)) << "byte " << i;
  }
  // The caption's colours shift with the rest.
  const Rgb corner = show.Pixel(0, 0);
  EXPECT_TRUE(Same(corner, Rgb{50, 50, 50}) || Same(corner, Rgb{255, 255, 50}));
  EXPECT_EQ(*form_.preview, show);
}

TEST_F(GameGrabberTest, PreviewIsAnIndependentCopy) {
  GameInFront(Rect{0, 0, 30, 20});
  grabber_.GrabGameFrame(form_);
  const Bitmap shown = *form_.preview;
  form_.brightness = -100;
  OnBrightnessChanged(form_, grabber_);  // the slider moves between grabs
  EXPECT_NE(*form_.showBitmap, shown);
  EXPECT_EQ(*form_.preview, shown);
}

TEST_F(GameGrabberTest, SliderChangeSetsTheHintAndRecomputesOnlyWhenEnabled) {
  form_.grabBitmap->Resize(4, 4, Rgb{100, 100, 100});
  form_.brightness = -25;
  OnBrightnessChanged(form_, grabber_);
  EXPECT_EQ(form_.brightnessHint, "-25");
  EXPECT_TRUE(form_.showBitmap->Empty());

  form_.brightnessEnabled = true;
  OnBrightnessChanged(form_, grabber_);
  ASSERT_EQ(form_.showBitmap->Width(), 4);
  EXPECT_TRUE(Same(form_.showBitmap->Pixel(3, 3), Rgb{75, 75, 75}));
}

TEST_F(GameGrabberTest, ApplyBrightnessWithoutBitmapsCreatesEmptyOnes) {
  form_.grabBitmap.reset();
  form_.showBitmap.reset();
  grabber_.ApplyBrightness(form_);
  ASSERT_TRUE(form_.grabBitmap && form_.showBitmap);
  EXPECT_TRUE(form_.showBitmap->Empty());
}

TEST_F(GameGrabberTest, EncodingErrorLeavesPreviewStatusAndStreamAlone) {
  const WindowId game = GameInFront(Rect{0, 0, 40, 30});
  grabber_.GrabGameFrame(form_);
  const Bitmap previous = *form_.preview;
  form_.captureStream = std::make_shared<std::vector<unsigned char>>();
  form_.captureMode = true;
  // Wider than a JPEG may be: the encoder refuses the frame.
  windows_.SetClient(game, Rect{0, 0, 65501, 2});
  view_.statuses.clear();

  EXPECT_THROW(grabber_.GrabGameFrame(form_), JpegError);

  EXPECT_EQ(*form_.preview, previous);
  EXPECT_EQ(view_.previewChanges, 1);
  EXPECT_EQ(view_.statuses, (std::vector<std::string>{"Grabbing Pic"}));
  EXPECT_TRUE(form_.captureStream->empty());
  EXPECT_TRUE(CaptureFiles().empty());
}

TEST_F(GameGrabberTest, CaptureModeSavesTheStreamsBytesUnderTheTimeStamp) {
  form_.captureMode = true;
  GameInFront(Rect{0, 0, 80, 60});
  grabber_.GrabGameFrame(form_);

  EXPECT_EQ(view_.statuses, (std::vector<std::string>{"Grabbing Pic", "Saving JPEG", "Saving JPEG",
                                                      "Waiting for next capture in 30 secs"}));
  // The name comes from the clock at the moment of saving: the third reading.
  ASSERT_EQ(clock_.readings.size(), 3u);
  const std::string name = CaptureStamp(clock_.readings[2]) + ".jpg";
  EXPECT_EQ(name, "12726955.jpg");
  EXPECT_EQ(CaptureFiles(), (std::vector<std::string>{name}));
  ASSERT_FALSE(form_.captureStream->empty());
  EXPECT_EQ(testsupport::ReadBytes(dir_ / name), *form_.captureStream);
}

TEST_F(GameGrabberTest, GrabsInOneSecondKeepEveryPicture) {
  StepClock frozen(LocalMoment(2026, 12, 7, 9, 5, 3), std::chrono::seconds(0));
  GameGrabber grabber(windows_, frozen);
  form_.captureMode = true;
  GameInFront(Rect{0, 0, 40, 30});
  grabber.GrabGameFrame(form_);
  const std::vector<unsigned char> first = *form_.captureStream;
  form_.captureStream = std::make_shared<std::vector<unsigned char>>();
  form_.brightness = 40;  // a different picture the second time
  grabber.GrabGameFrame(form_);

  EXPECT_EQ(CaptureFiles(), (std::vector<std::string>{"12726953-2.jpg", "12726953.jpg"}));
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "12726953.jpg"), first);
  EXPECT_EQ(testsupport::ReadBytes(dir_ / "12726953-2.jpg"), *form_.captureStream);
}

TEST_F(GameGrabberTest, UncreatableCaptureFileFailsAfterPreviewAndStream) {
  StepClock frozen(LocalMoment(2026, 12, 7, 9, 5, 3), std::chrono::seconds(0));
  GameGrabber grabber(windows_, frozen);
  form_.captureMode = true;
  form_.startDir = dir_ / "no-such-folder";
  GameInFront(Rect{0, 0, 40, 30});
  try {
    grabber.GrabGameFrame(form_);
    FAIL() << "no error for a missing start-up folder";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot create file " + (dir_ / "no-such-folder") + "/12726953.jpg");
  }
  EXPECT_EQ(form_.status, "Saving JPEG");
  EXPECT_TRUE(form_.preview.has_value());
  EXPECT_FALSE(form_.captureStream->empty());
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
  form_.captionText = "Kestrava banded caption";
  form_.brightness = param.brightness;
  // An odd size, so neither the bands nor the encoder's batches of rows fit
  // the frame evenly.
  GameInFront(Rect{3, 2, 3 + 61, 2 + 37});
  windows_.reportEveryRows = param.reportEveryRows;

  grabber_.GrabGameFrame(form_);

  // A second grabber over the same screen, copied in one piece.
  FakeWindowSystem whole;
  whole.foreground = whole.Add("Quake", "QuakeWnd", Rect{3, 2, 3 + 61, 2 + 37});
  FormState expected = form_;
  expected.view = nullptr;
  expected.grabBitmap.emplace();
  expected.showBitmap.emplace();
  expected.preview.reset();
  expected.grabBrush = Rgb{255, 255, 255};
  expected.captureStream = std::make_shared<std::vector<unsigned char>>();
  GameGrabber plain(whole, clock_);
  plain.GrabGameFrame(expected);

  EXPECT_EQ(windows_.reportedRows.empty(), param.reportEveryRows == 0);
  EXPECT_EQ(*form_.grabBitmap, *expected.grabBitmap);
  Bitmap adjusted;
  ApplyBrightnessOffset(*form_.grabBitmap, adjusted, param.brightness);
  EXPECT_EQ(*form_.showBitmap, adjusted);
  EXPECT_EQ(*form_.preview, adjusted);
  EXPECT_EQ(*form_.captureStream, EncodeJpeg(adjusted, form_.quality));
  EXPECT_EQ(*form_.captureStream, *expected.captureStream);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, GameGrabberBands,
    ::testing::Values(BandCase{"RowByRow", 1, 50}, BandCase{"FiveRows", 5, -75},
                      BandCase{"ThirteenRows", 13, 0}, BandCase{"FourteenRows", 14, 125},
                      BandCase{"NotTold", 0, 50}),
    [](const ::testing::TestParamInfo<BandCase>& band) { return std::string(band.param.name); });

TEST_F(GameGrabberTest, ScreenLostPartWayLeavesShowBitmapPreviewAndStreamAlone) {
  const WindowId game = GameInFront(Rect{0, 0, 40, 60});
  grabber_.GrabGameFrame(form_);
  const Bitmap shown = *form_.showBitmap;
  const Bitmap previous = *form_.preview;
  form_.captureStream = std::make_shared<std::vector<unsigned char>>();
  form_.brightness = 100;
  form_.brightnessHint = "old";
  view_.statuses.clear();
  // The encoder has had rows to work on when the screen gives out.
  windows_.SetClient(game, Rect{5, 5, 45, 65});
  windows_.reportEveryRows = 4;
  windows_.failAfterRows = 30;

  EXPECT_THROW(grabber_.GrabGameFrame(form_), std::runtime_error);

  EXPECT_FALSE(windows_.reportedRows.empty());
  EXPECT_EQ(*form_.showBitmap, shown);
  EXPECT_EQ(*form_.preview, previous);
  EXPECT_EQ(form_.brightnessHint, "old");
  EXPECT_EQ(view_.previewChanges, 1);
  EXPECT_EQ(view_.statuses, (std::vector<std::string>{"Grabbing Pic"}));
  EXPECT_TRUE(form_.captureStream->empty());

  // The grabber is whole afterwards: the next grab works.
  windows_.failAfterRows = -1;
  grabber_.GrabGameFrame(form_);
  EXPECT_EQ(*form_.captureStream, EncodeJpeg(*form_.showBitmap, form_.quality));
}

TEST_F(GameGrabberTest, SliderAfterAGrabLeavesThePreviewOfEveryLaterGrab) {
  // The preview and ShowBitmap trade buffers from grab to grab; a slider move
  // after any grab must still leave that grab's preview alone.
  GameInFront(Rect{0, 0, 16, 9});
  for (int grab = 0; grab < 3; ++grab) {
    form_.brightness = 10 * grab;
    grabber_.GrabGameFrame(form_);
    const Bitmap preview = *form_.preview;
    form_.brightness = -100;
    OnBrightnessChanged(form_, grabber_);
    EXPECT_EQ(*form_.preview, preview) << "grab " << grab;
    EXPECT_NE(*form_.showBitmap, preview) << "grab " << grab;
  }
}

}  // namespace
}  // namespace kestrava
