// The tick's grab as the window shows it: which game the cycle asks for,
// and what it makes of the grabber's reports and result (status texts, the
// trace of the grabs, the preview, the brightness slider, the stream), also
// when the grab fails part-way.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/app/cycle_fixture.h"
#include "text/locale_text.h"

namespace kestrava::testing {
namespace {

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
// The grab of a tick that sends nothing, so that what the window shows is
// the grab's alone.

class GrabStepTest : public CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    StartWithGames();
    form.noSend = true;
    view.statuses.clear();
  }

  // A grab that reports each of its steps and leaves a 3 x 2 picture of
  // `colour` in the preview; `failAfter` (0: never) throws after that many
  // reports.
  void GrabReportingSteps(Rgb colour, int failAfter = 0, const char* failure = "") {
    grabber.onGrab = [this, colour, failAfter, failure](GrabFrames& frames,
                                                        GrabProgress& progress) {
      int reports = 0;
      auto reported = [&] {
        if (++reports == failAfter) throw std::runtime_error(failure);
      };
      progress.CopyStarting();
      reported();
      ++frames.grabNumber;
      frames.grab.emplace(3, 2, colour);
      frames.showBrightness = 0;
      progress.FrameAdjusted();
      reported();
      progress.PictureEncoded(CurrentShownFrame(frames));
      reported();
    };
  }

  std::vector<std::string> TraceLines() const {
    std::vector<std::string> lines;
    const std::string text = ReadFile(Dir() / "jpeg.txt");
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 2;
    }
    return lines;
  }

  std::string TraceLine() const { return text::LongTimeText(clock.now); }

  // The preview's picture read back as the window reads it.
  std::optional<Bitmap> PreviewPixels() const {
    if (!form.preview) return std::nullopt;
    Bitmap scratch;
    const Bitmap* pixels = ShownPixels(form.frames, *form.preview, scratch);
    if (pixels == nullptr) return std::nullopt;
    return *pixels;
  }
};

TEST_F(GrabStepTest, AsksForTheChosenGameWithTheWindowsSettings) {
  form.quality = 55;
  form.brightness = -20;
  form.captionText = "cam caption";
  for (bool captureMode : {false, true}) {
    form.captureMode = captureMode;
    cycle.OnTimer();
    ASSERT_FALSE(grabber.requests.empty());
    const GrabRequest& request = grabber.requests.back();
    EXPECT_EQ(request.gameIdentifier, "DoomClass");
    EXPECT_EQ(request.quality, 55);
    EXPECT_EQ(request.brightness, -20);
    EXPECT_EQ(request.captionText, "cam caption");
    EXPECT_EQ(request.captureFolder, form.startDir);
    EXPECT_EQ(request.saveCaptureFile, captureMode);
  }
}

struct StepsCase {
  const char* name;
  bool captureMode;
  std::vector<std::string> statuses;
};

class GrabStepStatuses : public GrabStepTest, public ::testing::WithParamInterface<StepsCase> {};

TEST_P(GrabStepStatuses, EveryStepShowsAndTheTraceHasTwoLines) {
  form.captureMode = GetParam().captureMode;
  grabber.captureFile = (Dir() / "12726953.jpg").string();
  GrabReportingSteps(Rgb{9, 8, 7});

  cycle.OnTimer();

  EXPECT_EQ(view.statuses, GetParam().statuses);
  EXPECT_EQ(TraceLines(), (std::vector<std::string>{TraceLine(), TraceLine()}));
  EXPECT_EQ(PreviewPixels(), Bitmap(3, 2, Rgb{9, 8, 7}));
  EXPECT_EQ(view.previewChanges, 1);
  EXPECT_TRUE(form.brightnessEnabled);
  EXPECT_EQ(form.brightnessHint, "0");
  ASSERT_NE(form.captureStream, nullptr);
  EXPECT_EQ(*form.captureStream, grabber.jpeg);
  EXPECT_FALSE(form.awayVisible);
  EXPECT_TRUE(ErrorLog().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GrabStepStatuses,
    ::testing::Values(StepsCase{"StreamOnly", false, {"Grabbing Pic", "Saving JPEG"}},
                      StepsCase{"CaptureFile",
                                true,
                                {"Grabbing Pic", "Saving JPEG", "Saving JPEG",
                                 "Waiting for next capture in 30 secs"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(GrabStepTest, ThePreviewNamesThePictureOfTheLatestGrab) {
  GrabReportingSteps(Rgb{1, 1, 1});
  cycle.OnTimer();
  GrabReportingSteps(Rgb{2, 2, 2});
  cycle.OnTimer();

  EXPECT_EQ(PreviewPixels(), Bitmap(3, 2, Rgb{2, 2, 2}));
  EXPECT_EQ(view.previewChanges, 2);
}

TEST_F(GrabStepTest, NoGameInFrontLeavesOneTraceLineAndShowsAway) {
  grabber.gameInFront = false;
  form.awayVisible = false;

  cycle.OnTimer();

  EXPECT_EQ(TraceLines(), std::vector<std::string>{TraceLine()});
  EXPECT_EQ(view.statuses, std::vector<std::string>{"Away from game. Capture stopped"});
  EXPECT_TRUE(form.awayVisible);
  EXPECT_FALSE(form.preview.has_value());
  EXPECT_FALSE(form.brightnessEnabled);
  ASSERT_NE(form.captureStream, nullptr);
  EXPECT_TRUE(form.captureStream->empty());
}

TEST_F(GrabStepTest, NoSelectionFailsAfterTheFirstTraceLineWithoutAGrab) {
  form.gameIndex = -1;

  cycle.OnTimer();

  EXPECT_EQ(grabber.grabs, 0);
  EXPECT_EQ(TraceLines(), std::vector<std::string>{TraceLine()});
  EXPECT_EQ(ErrorLog().rfind("List index out of bounds (-1)\n\r", 0), 0u) << ErrorLog();
  EXPECT_FALSE(form.inGame);
}

// A grab that fails part-way: what it reported before the error stays, and
// nothing after it happens.
struct FailureCase {
  const char* name;
  int failAfter;
  std::string lastStatus;  // the status the error record holds
  bool brightnessEnabled;
  bool preview;
};

class GrabStepFailure : public GrabStepTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(GrabStepFailure, KeepsWhatWasReportedBeforeTheError) {
  const FailureCase& c = GetParam();
  form.captureMode = true;
  form.brightness = 30;
  GrabReportingSteps(Rgb{5, 5, 5}, c.failAfter, "failed here");

  cycle.OnTimer();

  const std::string log = ErrorLog();
  EXPECT_EQ(log.rfind("failed here\n\r" + c.lastStatus + "\n\r", 0), 0u) << log;
  ASSERT_FALSE(view.statuses.empty());
  EXPECT_EQ(view.statuses.front(), "Grabbing Pic");
  for (const std::string& status : view.statuses) {
    EXPECT_NE(status, "Waiting for next capture in 30 secs");
  }
  EXPECT_EQ(form.brightnessEnabled, c.brightnessEnabled);
  EXPECT_EQ(form.brightnessHint, c.brightnessEnabled ? "30" : "");
  EXPECT_EQ(form.preview.has_value(), c.preview);
  EXPECT_EQ(view.previewChanges, c.preview ? 1 : 0);
  // The hook drops the stream and shows the game as away.
  EXPECT_EQ(form.captureStream, nullptr);
  EXPECT_TRUE(form.awayVisible);
}

INSTANTIATE_TEST_SUITE_P(Steps, GrabStepFailure,
                         ::testing::Values(
                             // The copy fails: the slider stays off.
                             FailureCase{"Copy", 1, "Grabbing Pic", false, false},
                             // The encoding fails after the frame was adjusted: the slider works
                             // on the new frame, the preview keeps the old picture.
                             FailureCase{"Encoding", 2, "Grabbing Pic", true, false},
                             // The capture file fails: the picture is already shown.
                             FailureCase{"CaptureFile", 3, "Saving JPEG", true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kestrava::testing
