// The option rule that turns the three check boxes into the Login button's
// and the timer's states, and the controls as restored settings set them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/app/cycle_fixture.h"

namespace kestrava::testing {
namespace {

// A marker status that no rule writes, so a row expecting it shows that the toggle left the status
// alone.
constexpr const char* kUnchanged = "(status before the click)";

// The first four fields are the inputs set before the toggle, and the last three are the expected
// button state, timer state and status.
struct OptionCase {
  bool noSend;
  bool captureMode;
  bool loggedIn;
  bool inGame;
  bool loginButton;
  bool timerOn;
  const char* status;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << "noSend=" << c.noSend << " captureMode=" << c.captureMode << " loggedIn=" << c.loggedIn
      << " inGame=" << c.inGame;
}

class OptionRuleTest : public CycleTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionRuleTest, BoxesDecideButtonTimerAndStatus) {
  const OptionCase& c = GetParam();
  // The check boxes are set directly, and the toggle handler copies them into noSend and
  // captureMode, as the first two expectations confirm.
  form.noSendChecked = c.noSend;
  form.captureModeChecked = c.captureMode;
  form.loggedIn = c.loggedIn;
  form.inGame = c.inGame;
  form.status = kUnchanged;
  // Start from the opposite states so that a rule that forgets one shows.
  form.loginEnabled = !c.loginButton;
  timer.enabled = !c.timerOn;

  cycle.OnOptionToggled();

  EXPECT_EQ(form.noSend, c.noSend);
  EXPECT_EQ(form.captureMode, c.captureMode);
  EXPECT_EQ(form.loginEnabled, c.loginButton);
  EXPECT_EQ(timer.enabled, c.timerOn);
  EXPECT_EQ(form.status, c.status);
}

// As the table reads, with noSend clear the login state alone decides: logged out enables the
// button, and logged in runs the timer. With noSend ticked the button is off and the timer follows
// captureMode. For example, the row true, false, false gives button off, timer off and "no active
// options".
INSTANTIATE_TEST_SUITE_P(
    Table, OptionRuleTest,
    ::testing::Values(
        OptionCase{false, false, false, false, true, false, "Please login"},
        OptionCase{false, true, false, false, true, false, "Please login"},
        OptionCase{false, false, true, false, false, true, "Waiting for game to start"},
        OptionCase{false, true, true, false, false, true, "Waiting for game to start"},
        OptionCase{true, true, false, false, false, true, "Waiting for game to start"},
        OptionCase{true, true, true, false, false, true, "Waiting for game to start"},
        // Clicked while a tick has the game in front: the status is the tick's.
        OptionCase{true, true, false, true, false, true, kUnchanged},
        OptionCase{true, false, false, false, false, false, "Kestrava has no active options on"},
        OptionCase{true, false, true, false, false, false, "Kestrava has no active options on"}));

// With noSend ticked and capture clear the timer is off, so the second toggle must turn it back on
// straight away rather than leaving it for a later login.
TEST_F(CycleTest, UntickingNoSendWhileLoggedInStartsTheTimerAtOnce) {
  form.loggedIn = true;
  form.noSendChecked = true;
  cycle.OnOptionToggled();
  ASSERT_FALSE(timer.enabled);

  form.noSendChecked = false;
  cycle.OnOptionToggled();
  EXPECT_TRUE(timer.enabled);
  EXPECT_EQ(form.status, "Waiting for game to start");
}

// --- controls set from code, as restored settings set them --------------------

struct SliderCase {
  // The value handed to ApplySettings; the next three fields are the expected position, label and
  // hint after the restore.
  int stored;
  int quality;
  const char* qualityLabel;
  const char* hint;
};

void PrintTo(const SliderCase& c, std::ostream* os) {
  *os << "stored " << c.stored;
}

class QualitySliderTest : public CycleTest, public ::testing::WithParamInterface<SliderCase> {};

// Both labels start as "untouched", so if they are still "untouched" afterwards, the change
// handler did not run.
TEST_P(QualitySliderTest, ClampsAndRunsTheChangeHandlerOnlyOnAChange) {
  const SliderCase& c = GetParam();
  form.qualityLabel = "untouched";
  form.qualityHint = "untouched";

  cycle.ApplySettings({.quality = c.stored});

  EXPECT_EQ(form.quality, c.quality);
  EXPECT_EQ(form.qualityLabel, c.qualityLabel);
  EXPECT_EQ(form.qualityHint, c.hint);
}

// The slider keeps to the range 25 to 75, so 100 becomes 75 and both 10 and -5 become 25. The
// fixture's slider starts at 30, which makes a stored 30 no change.
INSTANTIATE_TEST_SUITE_P(Positions, QualitySliderTest,
                         ::testing::Values(SliderCase{100, 75, " = 75", "75"},
                                           SliderCase{10, 25, " = 25", "25"},
                                           SliderCase{52, 52, " = 52", "52"},
                                           // Already at 30: no change, no handler.
                                           SliderCase{30, 30, "untouched", "untouched"},
                                           SliderCase{-5, 25, " = 25", "25"}));

TEST_F(CycleTest, BrightnessClampsAndRecomputesOnlyWhenTheSliderIsEnabled) {
  // The brightness slider is disabled here, so the value is clamped to -125 and the hint is
  // updated, but nothing is handed to the grabber.
  cycle.ApplySettings({.brightness = -400});
  EXPECT_EQ(form.brightness, -125);
  EXPECT_EQ(form.brightnessHint, "-125");
  EXPECT_TRUE(grabber.brightnessApplied.empty());

  // Once the slider is enabled, a change also passes the clamped value, 300 becomes 125, on to the
  // grabber.
  form.brightnessEnabled = true;
  cycle.ApplySettings({.brightness = 300});
  EXPECT_EQ(form.brightness, 125);
  EXPECT_EQ(form.brightnessHint, "125");
  ASSERT_EQ(grabber.brightnessApplied.size(), 1u);
  EXPECT_EQ(grabber.brightnessApplied[0], 125);

  // The same position again is no change.
  cycle.ApplySettings({.brightness = 125});
  EXPECT_EQ(grabber.brightnessApplied.size(), 1u);
}

TEST_F(CycleTest, UserMovingTheSlidersUpdatesHintsAndLabel) {
  // The handlers read the position already set on the form, so setting the field and then calling
  // the handler stands in for the user dragging the slider.
  form.quality = 45;
  cycle.OnQualityChanged();
  EXPECT_EQ(form.qualityHint, "45");
  EXPECT_EQ(form.qualityLabel, " = 45");

  form.brightness = -25;
  form.brightnessEnabled = true;
  cycle.OnBrightnessChanged();
  EXPECT_EQ(form.brightnessHint, "-25");
  EXPECT_EQ(grabber.brightnessApplied, std::vector<int>{-25});
}

TEST_F(CycleTest, BrightnessErrorGoesToTheExceptionHook) {
  // A grabber whose brightness call always throws, used to drive the error path.
  struct ThrowingGrabber : FakeGrabber {
    void ApplyBrightness(GrabFrames&, int) override { throw std::runtime_error("out of memory"); }
  } throwing;
  // A separate cycle is built on the same fakes with this grabber swapped in, so the fixture's own
  // cycle keeps the normal grabber.
  BroadcastCycle local(CyclePorts{view, timer, clock, throwing, service, registry});
  local.Form().brightnessEnabled = true;
  local.Form().brightness = 10;
  local.OnBrightnessChanged();
  // rfind with start 0 checks that the log begins with the message followed by \n\r.
  EXPECT_EQ(ErrorLog().rfind("out of memory\n\r", 0), 0u);
}

TEST_F(CycleTest, GameSelectionOutsideTheListSelectsNothing) {
  form.gameItems = {"Quake", "Doom", kAddRemoveGames};
  for (int index : {-1, 3, 7, -20}) {
    // The index is reset to 0 on each pass, so a -1 afterwards can only have come from the
    // restore.
    form.gameIndex = 0;
    cycle.ApplySettings({.gameIndex = index});
    EXPECT_EQ(form.gameIndex, -1) << index;
  }
  cycle.ApplySettings({.gameIndex = 2});
  EXPECT_EQ(form.gameIndex, 2);
  // Selecting from code is no change event: the dialog stays closed.
  EXPECT_EQ(view.dialogsOpened, 0);
}

TEST_F(CycleTest, WindowSizeKeepsItsMinimum) {
  // A width of 100 and a height of -3 are both below the minimum, so both are raised to it.
  cycle.ApplySettings({.windowHeight = -3, .windowWidth = 100});
  EXPECT_EQ(form.windowWidth, kMinWindowWidth);
  EXPECT_EQ(form.windowHeight, kMinWindowHeight);
  cycle.ApplySettings({.windowHeight = 600, .windowWidth = 800});
  EXPECT_EQ(form.windowWidth, 800);
  EXPECT_EQ(form.windowHeight, 600);
}

TEST_F(CycleTest, PictureNumberOutsideOneToFiveStartsAtOne) {
  // The picture number must lie between 1 and 5; the values 0 and 6 are the edges just outside
  // that range, and each of them resets to 1.
  for (int stored : {0, 6, 7, -3, 1000}) {
    form.pictureNumber = 4;
    cycle.ApplySettings({.pictureNumber = stored});
    EXPECT_EQ(form.pictureNumber, 1) << stored;
  }
  cycle.ApplySettings({.pictureNumber = 5});
  EXPECT_EQ(form.pictureNumber, 5);
}

TEST_F(CycleTest, TickingABoxFromCodeRunsTheOptionRule) {
  // With capture mode already ticked, ticking noSend from code turns the timer on, the same as a
  // click would.
  form.captureModeChecked = true;
  cycle.ApplySettings({.noSend = true});
  EXPECT_TRUE(form.noSend);
  EXPECT_TRUE(timer.enabled);

  cycle.ApplySettings({.captureMode = false});
  EXPECT_FALSE(form.captureMode);
  EXPECT_FALSE(timer.enabled);
  EXPECT_EQ(form.status, "Kestrava has no active options on");

  view.statuses.clear();
  // Even the save box runs the option rule when it changes, so exactly one status is added here.
  cycle.ApplySettings({.saveOnExit = false});
  EXPECT_FALSE(form.saveSettingsChecked);
  EXPECT_EQ(view.statuses, std::vector<std::string>{"Kestrava has no active options on"});

  // Setting a box to the state it has is no click.
  view.statuses.clear();
  cycle.ApplySettings({.saveOnExit = false, .noSend = true});
  EXPECT_TRUE(view.statuses.empty());
}

// Start-up has always restored the values one by one in the stored order, so
// the status line passes through the option rule's states box by box.
TEST_F(CycleTest, RestoredBoxesRunTheOptionRuleInStoredOrder) {
  // Each of the first two boxes adds two statuses and the noSend box adds one, and the list is
  // compared whole, so both the count and the order are checked.
  cycle.ApplySettings({.saveOnExit = false, .captureMode = true, .noSend = true});
  EXPECT_EQ(view.statuses, (std::vector<std::string>{
                               "Kestrava has no active options on", "Please login",  // save box
                               "Kestrava has no active options on", "Please login",  // capture
                               "Waiting for game to start"}));                       // no send
}

// A handler that fails ends the restore there: what comes before it in the
// stored order stays applied, what comes after is not.
TEST_F(CycleTest, RestoreStopsAtAFailingHandler) {
  struct ThrowingGrabber : FakeGrabber {
    void ApplyBrightness(GrabFrames&, int) override { throw std::runtime_error("out of memory"); }
  } throwing;
  BroadcastCycle local(CyclePorts{view, timer, clock, throwing, service, registry});
  FormState& shown = local.Form();
  shown.brightnessEnabled = true;
  // The item list is set so that the restored index 0 is inside it, and the game selection is
  // restored and does not cut the run short.
  shown.gameItems = {"Quake", kAddRemoveGames};

  settings::StoredSettings values;
  values.pictureNumber = 3;
  values.saveOnExit = false;
  values.userName = "ann";
  values.message = "gg";
  values.gameIndex = 0;
  values.quality = 50;
  values.brightness = 10;
  values.windowHeight = 600;
  values.windowWidth = 800;
  values.password = "secret";
  values.captureMode = true;
  values.noSend = true;
  // Values are assigned here in field order; it is the restore itself that applies them in the
  // stored order the assertions below rely on.
  EXPECT_THROW(local.ApplySettings(values), std::runtime_error);

  EXPECT_EQ(shown.pictureNumber, 3);
  EXPECT_FALSE(shown.saveSettingsChecked);
  EXPECT_EQ(shown.userName, "ann");
  EXPECT_EQ(shown.message, "gg");
  EXPECT_EQ(shown.gameIndex, 0);
  // The label " = 50" shows that the quality handler ran, because 50 differs from the starting 30.
  EXPECT_EQ(shown.qualityLabel, " = 50");
  // The brightness was set before its handler threw, so the new position stays.
  EXPECT_EQ(shown.brightness, 10);
  // From the window size onwards nothing was applied: the sizes keep their minimums, the password
  // stays empty and both boxes stay clear.
  EXPECT_EQ(shown.windowHeight, kMinWindowHeight);
  EXPECT_EQ(shown.windowWidth, kMinWindowWidth);
  EXPECT_EQ(shown.password, "");
  EXPECT_FALSE(shown.captureModeChecked);
  EXPECT_FALSE(shown.noSendChecked);
}

// --- the game selector --------------------------------------------------------

struct SelectorCase {
  // The selection to test and how many times the add/remove dialog is expected to open for it.
  int index;
  int dialogs;
};

void PrintTo(const SelectorCase& c, std::ostream* os) {
  *os << "index " << c.index;
}

class GameSelectorTest : public CycleTest, public ::testing::WithParamInterface<SelectorCase> {};

// Only the last item, the add/remove entry at index 2, opens the dialog; the other games and no
// selection (-1) do not.
TEST_P(GameSelectorTest, OnlyTheLastItemOpensTheDialog) {
  form.gameItems = {"Quake", "Doom", kAddRemoveGames};
  form.gameIndex = GetParam().index;
  cycle.OnGameChanged();
  EXPECT_EQ(view.dialogsOpened, GetParam().dialogs);
}

INSTANTIATE_TEST_SUITE_P(Indexes, GameSelectorTest,
                         ::testing::Values(SelectorCase{2, 1}, SelectorCase{0, 0},
                                           SelectorCase{1, 0}, SelectorCase{-1, 0}));

TEST_F(CycleTest, EmptySelectorWithNothingSelectedOpensNoDialog) {
  // Start-up can stop before the list exists: last index and "none" are
  // both -1 then.
  form.gameItems.clear();
  form.gameIndex = -1;
  // Here the last index of the empty list and no selection are both -1, and the dialog must still
  // stay closed.
  cycle.OnGameChanged();
  EXPECT_EQ(view.dialogsOpened, 0);
}

}  // namespace
}  // namespace kestrava::testing
