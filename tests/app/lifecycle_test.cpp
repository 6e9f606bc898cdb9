// Start-up, the activation hook, close and the Exit menu item, against a
// real settings file.

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "support/app/cycle_fixture.h"

namespace kestrava::testing {
namespace {

using namespace std::chrono_literals;

// Runs the cycle against the fixture's registry file, so what one run stores is what the next run
// reads.
class LifecycleTest : public CycleTest {
 protected:
  // Stores a game the way the game-list dialog would: the name as the value name and the
  // identifier encrypted with Blowfish under the game-id pass phrase.
  void StoreGame(const std::string& name, const std::string& id) {
    crypto::Blowfish cipher;
    settings::RegistryKey key = registry.OpenKey(settings::kGamesKey, true);
    key.WriteString(name, crypto::EncryptText(cipher, id, settings::kGameIdPassPhrase));
    key.Close();
  }

  // The window's close box: ask, and close when allowed.
  void CloseLikeTheWindow() {
    // The cycle decides whether the window may close; OnClose runs only when RequestClose allows
    // it, as it does for the window's close box.
    if (cycle.RequestClose()) cycle.OnClose();
  }
};

TEST_F(LifecycleTest, FirstStart) {
  // The timer is on and the game list is flagged as changed before start-up, to show that OnCreate
  // turns both off.
  timer.enabled = true;
  cycle.OnGameListChanged();

  cycle.OnCreate();

  // Start-up says "Please Login"; the option rule then has the last word.
  EXPECT_EQ(view.statuses,
            (std::vector<std::string>{"Please Login", "Kestrava has no active options on",
                                      "Please login"}));
  EXPECT_TRUE(form.loginEnabled);
  EXPECT_FALSE(timer.enabled);
  EXPECT_EQ(form.caption, "Kestrava V 1.2");
  // With nothing stored, the selector holds only "Add/Remove games" and nothing is selected, and
  // start-up opens no dialog.
  EXPECT_EQ(form.gameItems, std::vector<std::string>{"Add/Remove games"});
  EXPECT_EQ(form.gameIds, std::vector<std::string>{"Add/Remove games"});
  EXPECT_EQ(form.gameIndex, -1);
  EXPECT_EQ(view.dialogsOpened, 0);
  EXPECT_EQ(form.pictureNumber, 1);
  EXPECT_FALSE(form.loggedIn);
  EXPECT_EQ(form.qualityLabel, " = 30");
  // The start directory is the working directory at start-up; the error log and capture folder
  // stay there afterwards.
  EXPECT_EQ(form.startDir, std::filesystem::current_path().string());
  EXPECT_EQ(form.captionText.size(), 345u);
  ASSERT_TRUE(form.frames.grab.has_value());
  ASSERT_TRUE(form.frames.show.has_value());
  // Both bitmaps exist after start-up but hold no picture yet.
  EXPECT_TRUE(form.frames.grab->Empty());
  EXPECT_TRUE(form.frames.show->Empty());
  EXPECT_FALSE(cycle.GameListChanged());
  EXPECT_TRUE(ErrorLog().empty());
}

TEST_F(LifecycleTest, StoredLocalCaptureRunsWithoutLogin) {
  // Save=Y makes the stored options apply. Capture mode together with no-send lets the timer run
  // without a login.
  StoreSettings([](settings::RegistryKey& key) {
    key.WriteString("Save", "Y");
    key.WriteString("SCap", "Y");
    key.WriteString("NoSend", "Y");
  });

  cycle.OnCreate();

  EXPECT_TRUE(timer.enabled);
  EXPECT_EQ(form.status, "Waiting for game to start");
  EXPECT_FALSE(form.loginEnabled);
  EXPECT_TRUE(form.noSend);
  EXPECT_TRUE(form.captureMode);
}

TEST_F(LifecycleTest, StoredGamesQualityAndSelectionAreRestored) {
  StoreGame("Quake", "QuakeClass");
  StoreGame("Doom", "DoomClass");
  StoreSettings([](settings::RegistryKey& key) {
    key.WriteString("Save", "Y");
    key.WriteInteger("game", 1);
    // A stored quality of 100 comes back as 75, as the label shows; game 1 selects the second
    // stored game.
    key.WriteInteger("qual", 100);
  });

  cycle.OnCreate();

  EXPECT_EQ(form.gameItems, (std::vector<std::string>{"Quake", "Doom", "Add/Remove games"}));
  EXPECT_EQ(form.gameIds,
            (std::vector<std::string>{"QuakeClass", "DoomClass", "Add/Remove games"}));
  EXPECT_EQ(form.gameIndex, 1);
  EXPECT_EQ(form.quality, 75);
  EXPECT_EQ(form.qualityLabel, " = 75");
}

TEST_F(LifecycleTest, DamagedStoredPasswordStopsStartUpButTheWindowComesUp) {
  StoreSettings([](settings::RegistryKey& key) {
    key.WriteString("Save", "Y");
    key.WriteString("User", "me");
    // "abcde" has five characters, not a multiple of 4, so decoding the stored password fails
    // part-way through start-up.
    key.WriteString("pw", "abcde");
  });

  cycle.OnCreate();

  const std::string log = ErrorLog();
  // The record holds "Please Login", the status start-up had shown before the decoding failed.
  EXPECT_EQ(log.rfind("Base64: Incorrect string format\n\rPlease Login\n\r", 0), 0u) << log;
  // The hook took over: not logged in and sending, so back to the login.
  EXPECT_EQ(view.warnings,
            std::vector<std::string>{"Error in Authentication\n\rPlease check network connection"});
  EXPECT_EQ(form.caption, BaseCaption());
  EXPECT_TRUE(form.loginEnabled);
  // OnCreate is not a tick, so the hook does not wait.
  EXPECT_TRUE(clock.sleeps.empty());
  // The rest of start-up was skipped: no bitmaps yet.
  EXPECT_FALSE(form.frames.grab.has_value());

  // The window is usable all the same.
  StartWithGames();
  LogIn();
  cycle.OnTimer();
  EXPECT_EQ(service.uploads.size(), 1u);
}

class StoredPictureNumberTest : public LifecycleTest,
                                public ::testing::WithParamInterface<std::pair<int, int>> {};

// The picture number is read even with Save=N. Stored values are kept when they are 3 or 5 and
// restart at 1 for 0, 7, negatives and both int extremes.
TEST_P(StoredPictureNumberTest, IsReadWhetherOrNotSettingsAreSaved) {
  const int stored = GetParam().first;
  StoreSettings([stored](settings::RegistryKey& key) {
    key.WriteString("Save", "N");
    key.WriteInteger("hist", stored);
  });

  cycle.OnCreate();

  EXPECT_EQ(form.pictureNumber, GetParam().second);
}

// The ends of the range matter most: the largest would overflow when
// counted up after an upload, the most negative would take billions of
// uploads to reach the account check.
INSTANTIATE_TEST_SUITE_P(Stored, StoredPictureNumberTest,
                         ::testing::Values(std::pair{0, 1}, std::pair{7, 1}, std::pair{-3, 1},
                                           std::pair{3, 3}, std::pair{5, 5},
                                           std::pair{std::numeric_limits<int>::max(), 1},
                                           std::pair{std::numeric_limits<int>::min(), 1}));

TEST_F(LifecycleTest, CloseWritesTheSettingsForTheNextRun) {
  StartWithGames();
  StoreGame("Quake", "QuakeClass");
  StoreGame("Doom", "DoomClass");
  form.message = "gg";
  form.gameIndex = 1;
  form.quality = 55;
  form.brightness = -50;
  form.windowWidth = 800;
  form.windowHeight = 600;
  form.captureModeChecked = true;
  form.pictureNumber = 4;
  // A non-empty capture stream, so the test can check that close drops it.
  form.captureStream = std::make_shared<std::vector<unsigned char>>(3, 1);
  timer.enabled = true;
  view.statuses.clear();

  CloseLikeTheWindow();

  // Close shows a single status, waits one second, stops the timer and drops both bitmaps and the
  // stream without logging an error.
  EXPECT_EQ(view.statuses, std::vector<std::string>{"Cleaning up before close"});
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>{1000ms});
  EXPECT_FALSE(timer.enabled);
  EXPECT_FALSE(form.frames.grab.has_value());
  EXPECT_FALSE(form.frames.show.has_value());
  EXPECT_EQ(form.captureStream, nullptr);
  EXPECT_TRUE(form.awayVisible);
  EXPECT_TRUE(ErrorLog().empty());

  // A second cycle with a fresh view and timer but the same registry stands for the next run,
  // reading what close wrote.
  FakeView nextView;
  FakeTimer nextTimer;
  BroadcastCycle next(CyclePorts{nextView, nextTimer, clock, grabber, service, registry});
  next.OnCreate();
  const FormState& restored = next.Form();
  EXPECT_EQ(restored.userName, "my name");
  EXPECT_EQ(restored.password, " a b ");  // stored as typed, blanks and all
  EXPECT_EQ(restored.message, "gg");
  EXPECT_EQ(restored.gameIndex, 1);
  EXPECT_EQ(restored.quality, 55);
  EXPECT_EQ(restored.brightness, -50);
  EXPECT_EQ(restored.windowWidth, 800);
  EXPECT_EQ(restored.windowHeight, 600);
  EXPECT_TRUE(restored.captureModeChecked);
  // The no-send box was never checked, so it is stored and restored as unchecked.
  EXPECT_FALSE(restored.noSendChecked);
  EXPECT_EQ(restored.pictureNumber, 4);
}

TEST_F(LifecycleTest, CloseThatCannotSaveStillCloses) {
  // A plain file takes the place of the folder, so the registry path below it cannot be written
  // and the save fails.
  const std::filesystem::path blocker = Dir() / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  settings::Registry broken(blocker / "registry.reg");
  BroadcastCycle local(CyclePorts{view, timer, clock, grabber, service, broken});
  timer.enabled = true;

  ASSERT_TRUE(local.RequestClose());
  local.OnClose();

  // The failed save went through the hook and left a record.
  EXPECT_FALSE(ErrorLog().empty());
  // The hook re-armed the timer; the closed window must not tick.
  EXPECT_FALSE(timer.enabled);
  EXPECT_TRUE(local.Closed());
  // A closed cycle still allows close requests, so the window is not held open.
  EXPECT_TRUE(local.RequestClose());
}

TEST_F(LifecycleTest, ActivationMakesThePreviewExist) {
  cycle.OnCreate();
  ASSERT_FALSE(form.preview.has_value());

  // The first activation after start-up creates the preview and reports one change.
  cycle.OnWindowActivated();
  ASSERT_TRUE(form.preview.has_value());
  EXPECT_EQ(view.previewChanges, 1);

  // The preview is given a picture of its own; activation must keep it and report no further
  // change.
  form.preview = ShownFrame{7, 0, 2, 2};
  cycle.OnWindowActivated();
  EXPECT_EQ(form.preview->width, 2);  // a picture it has is kept
  EXPECT_EQ(view.previewChanges, 1);
}

TEST_F(LifecycleTest, ActivationReloadsTheGameListOnlyAfterTheDialogSaved) {
  cycle.OnCreate();
  // The game is stored after start-up; activation reloads the list only once the changed flag is
  // set.
  StoreGame("Quake", "QuakeClass");

  cycle.OnWindowActivated();
  EXPECT_EQ(form.gameItems, std::vector<std::string>{"Add/Remove games"});

  // A selection made before the reload, to show that the reload clears it to -1.
  form.gameIndex = 0;
  cycle.OnGameListChanged();
  cycle.OnWindowActivated();
  EXPECT_EQ(form.gameItems, (std::vector<std::string>{"Quake", "Add/Remove games"}));
  EXPECT_EQ(form.gameIds, (std::vector<std::string>{"QuakeClass", "Add/Remove games"}));
  EXPECT_EQ(form.gameIndex, -1);
  EXPECT_FALSE(cycle.GameListChanged());
}

TEST_F(LifecycleTest, ReloadThatFailsWarnsOnceThoughClosingTheWarningActivatesAgain) {
  cycle.OnCreate();
  // A stored identifier that is not stored text: its length is no multiple
  // of 4.
  settings::RegistryKey games = registry.OpenKey(settings::kGamesKey, true);
  games.WriteString("Broken", "abc");
  games.Close();
  cycle.OnGameListChanged();

  // The first activation reloads and fails; each one after it is what the
  // warning's closing brings on a real desktop.
  for (int activation = 0; activation < 3; ++activation) cycle.OnWindowActivated();

  // One warning across three activations: the failing reload clears the changed flag, so the
  // following activations do not try again.
  EXPECT_EQ(view.warnings,
            std::vector<std::string>{"Error in Authentication\n\rPlease check network connection"});
  EXPECT_NE(ErrorLog().find("Base64: Incorrect string format"), std::string::npos) << ErrorLog();
  EXPECT_FALSE(cycle.GameListChanged());
  EXPECT_EQ(form.gameItems, std::vector<std::string>{"Add/Remove games"});
  EXPECT_TRUE(form.loginEnabled) << "back to waiting for a login";

  // A later save reloads again, once.
  cycle.OnGameListChanged();
  cycle.OnWindowActivated();
  // After a new save, two activations add only one more warning, two in all.
  cycle.OnWindowActivated();
  EXPECT_EQ(view.warnings.size(), 2u);
}

TEST_F(LifecycleTest, ExitStopsTheTimerThenClosesTheWindow) {
  cycle.OnCreate();
  timer.enabled = true;
  bool timerOffAtClose = false;
  // The close request is where the timer is checked: it must already be off when the window starts
  // closing.
  view.onCloseWindow = [&] {
    timerOffAtClose = !timer.enabled;
    CloseLikeTheWindow();
  };

  cycle.OnExitChosen();

  EXPECT_EQ(view.closeRequests, 1);
  EXPECT_TRUE(timerOffAtClose);
  EXPECT_TRUE(cycle.Closed());
  // "hist" exists only because close went through and wrote the settings.
  EXPECT_TRUE(StoredValueExists("hist"));
}

}  // namespace
}  // namespace kestrava::testing
