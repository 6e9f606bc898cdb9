// The timed tick: grab, upload when due, picture numbers and the account
// check after every fifth upload.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/app/cycle_fixture.h"

namespace kestrava::testing {
namespace {

// Six ticks follow one login. Picture numbers climb from 1 to 5, the fifth tick also checks the
// account, and the sixth upload carries number 1 again. That leaves the form holding 2 for the
// next tick.
TEST_F(CycleTest, FiveUploadsThenAccountCheckThenNumberOneAgain) {
  StartWithGames();
  form.message = "Tom & <b>Jerry</b>";
  LogIn();

  // The login count is taken after each tick so the test can see which tick made the second login.
  // The first login, made by LogIn before any tick, makes every entry at least 1.
  std::vector<std::size_t> loginsAfterTick;
  for (int tick = 0; tick < 6; ++tick) {
    cycle.OnTimer();
    loginsAfterTick.push_back(service.logins.size());
  }

  ASSERT_EQ(service.uploads.size(), 6u);
  std::vector<int> numbers;
  for (const net::UploadRequest& upload : service.uploads) numbers.push_back(upload.pictureNumber);
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 5, 1}));
  // The account check runs in the fifth tick and only there.
  EXPECT_EQ(loginsAfterTick, (std::vector<std::size_t>{1, 1, 1, 1, 2, 2}));
  // The sixth upload used number 1, so the form already holds the number the next upload will use.
  EXPECT_EQ(form.pictureNumber, 2);

  const net::UploadRequest& first = service.uploads[0];
  EXPECT_EQ(first.user, "myname");
  EXPECT_EQ(first.password, "ab");
  EXPECT_EQ(first.message, "Tom & <b>Jerry</b>");  // the service filters it
  EXPECT_EQ(first.gameName, "Doom");
  EXPECT_EQ(first.version, "1.2");
  // This is an ASSERT rather than an EXPECT, so the dereference on the next line never runs on a
  // null stream.
  ASSERT_NE(first.jpeg, nullptr);
  // The uploaded picture is the grabber's JPEG byte for byte.
  EXPECT_EQ(*first.jpeg, grabber.jpeg);

  // The marker is set afresh by the check, not added again.
  EXPECT_EQ(form.caption, "Kestrava V 1.2 Logged In ");
  EXPECT_TRUE(form.loggedIn);
  EXPECT_TRUE(timer.enabled);
}

// The onUpload hook samples the cursor and idle flag while the upload is in flight. Once OnTimer
// returns, both are back at rest, so checking them afterwards would prove nothing.
TEST_F(CycleTest, UploadTickReportsItsStepsAndRearmsTheTimer) {
  StartWithGames();
  LogIn();
  view.statuses.clear();
  bool busyDuringUpload = false;
  // The hook captures by reference, so the flag it sets inside the fake service is still readable
  // after the tick.
  service.onUpload = [&](const net::UploadRequest&) {
    busyDuringUpload = view.busyCursor && !form.cycleIdle;
  };

  cycle.OnTimer();

  EXPECT_TRUE(busyDuringUpload);
  // There are exactly three reports in this order. The first upload after LogIn carries number 1,
  // so no account check follows it.
  EXPECT_EQ(view.statuses, (std::vector<std::string>{"Sending data to Kestrava",
                                                     "Uploading Capture", "Waiting for next pic"}));
  EXPECT_FALSE(form.awayVisible);  // the game was in front
  EXPECT_FALSE(form.inGame);
  EXPECT_TRUE(form.cycleIdle);
  EXPECT_TRUE(timer.enabled);
  EXPECT_FALSE(view.busyCursor);
}

TEST_F(CycleTest, AccountCheckIsAnnouncedAsSuch) {
  StartWithGames();
  LogIn();
  // Starting at 5 makes this tick's upload the fifth one, so the account check runs and adds two
  // more reports.
  form.pictureNumber = 5;
  view.statuses.clear();

  cycle.OnTimer();

  ASSERT_EQ(service.logins.size(), 2u);
  EXPECT_EQ(view.statuses, (std::vector<std::string>{
                               "Sending data to Kestrava", "Uploading Capture",
                               "Waiting for next pic", "Checking Kestrava account status",
                               "User has authenticated -- Preparing to capture in 30 seconds"}));
  // After the check, numbering starts over at 1.
  EXPECT_EQ(form.pictureNumber, 1);
}

TEST_F(CycleTest, RefusedAccountCheckKeepsGrabbingWithoutUploading) {
  StartWithGames();
  LogIn();
  form.pictureNumber = 5;
  // The queued "N" answers the login made by this tick's account check, so the check is refused.
  service.loginReplies.push_back("N");

  cycle.OnTimer();

  EXPECT_FALSE(form.loggedIn);
  EXPECT_EQ(view.warnings.size(), 1u);
  // The tick re-arms the timer after the refusal turned it off.
  EXPECT_TRUE(timer.enabled);

  // The second tick still grabs. Being logged out, it sends nothing, so the upload count stays at
  // the first tick's one.
  cycle.OnTimer();
  EXPECT_EQ(grabber.grabs, 2);
  EXPECT_EQ(service.uploads.size(), 1u);
}

TEST_F(CycleTest, AwayFromGameTick) {
  StartWithGames();
  LogIn();
  grabber.gameInFront = false;
  // awayVisible starts false, so the expectation below shows the tick itself sets it.
  form.awayVisible = false;
  view.statuses.clear();

  cycle.OnTimer();

  EXPECT_TRUE(service.uploads.empty());
  EXPECT_TRUE(form.awayVisible);
  EXPECT_EQ(view.statuses, std::vector<std::string>{"Away from game. Capture stopped"});
  EXPECT_TRUE(timer.enabled);
  // Nothing was uploaded, so the picture number does not move.
  EXPECT_EQ(form.pictureNumber, 1);
}

// Each table row holds the two form flags and whether one tick should upload.
struct SendCase {
  bool loggedIn;
  bool noSend;
  bool uploads;
};

// gtest uses this to name each case by its flags in failure output. The expected result is not
// printed.
void PrintTo(const SendCase& c, std::ostream* os) {
  *os << "loggedIn=" << c.loggedIn << " noSend=" << c.noSend;
}

class UploadConditionTest : public CycleTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(UploadConditionTest, UploadsOnlyWhenLoggedInAndSending) {
  StartWithGames();
  form.loggedIn = GetParam().loggedIn;
  form.noSend = GetParam().noSend;

  cycle.OnTimer();

  EXPECT_EQ(grabber.grabs, 1);
  EXPECT_EQ(service.uploads.size(), GetParam().uploads ? 1u : 0u);
  // In game either way: no "Away" report.
  EXPECT_FALSE(form.awayVisible);
  EXPECT_TRUE(timer.enabled);
}

// Only the row with loggedIn set and noSend clear expects an upload.
INSTANTIATE_TEST_SUITE_P(Flags, UploadConditionTest,
                         ::testing::Values(SendCase{true, false, true}, SendCase{true, true, false},
                                           SendCase{false, false, false},
                                           SendCase{false, true, false}));

// The first tick uploads and the second finds the game away. Each tick gets its own stream, so the
// upload keeps its picture while the form ends up with a new, empty stream.
TEST_F(CycleTest, EveryTickGetsAFreshCaptureStream) {
  StartWithGames();
  LogIn();
  cycle.OnTimer();
  grabber.gameInFront = false;
  cycle.OnTimer();

  ASSERT_EQ(service.uploads.size(), 1u);
  // The first upload still holds its picture; the away tick left an empty
  // stream of its own.
  EXPECT_EQ(*service.uploads[0].jpeg, grabber.jpeg);
  // Asserting non-null here guards the dereference on the next line.
  ASSERT_NE(form.captureStream, nullptr);
  EXPECT_TRUE(form.captureStream->empty());
}

// When the upload reply is exactly "U" and the user answers yes, the tick opens the home page and
// exits with code 0. The statuses stop after "Uploading Capture", and the picture number never
// advances.
TEST_F(CycleTest, UploadReplyUEndsTheProgramInTheMiddleOfTheTick) {
  StartWithGames();
  LogIn();
  view.answerYes = true;
  service.uploadReply = "U";
  view.statuses.clear();

  cycle.OnTimer();

  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0].caption, "Upgrade Notice");
  EXPECT_EQ(view.openedUrls, std::vector<std::string>{"http://kestrava.test/"});
  EXPECT_EQ(view.exitCodes, std::vector<int>{0});
  EXPECT_EQ(view.statuses,
            (std::vector<std::string>{"Sending data to Kestrava", "Uploading Capture"}));
  EXPECT_EQ(form.pictureNumber, 1);
}

TEST_F(CycleTest, UploadReplyOtherThanUIsIgnored) {
  StartWithGames();
  LogIn();
  // A line ending after the U makes the reply differ from "U", so nothing exits and the tick goes
  // on to advance the number to 2.
  service.uploadReply = "U\r\n";
  cycle.OnTimer();
  EXPECT_TRUE(view.exitCodes.empty());
  EXPECT_EQ(form.pictureNumber, 2);
}

TEST_F(CycleTest, InGameWithNoGameSelectedIsAnErrorNotACrash) {
  StartWithGames();
  LogIn();
  // An empty selector stands for the empty identifier, which an untitled
  // window in front matches; there is no game name to send.
  form.gameItems.clear();
  form.gameIds.clear();
  form.gameIndex = -1;
  cycle.OnTimer();
  EXPECT_TRUE(service.uploads.empty());
  // rfind at position 0 checks that the log starts with this text; the "\n\r" pair is part of the
  // expected message.
  EXPECT_EQ(ErrorLog().rfind("No game is selected\n\r", 0), 0u);
  EXPECT_TRUE(timer.enabled);
}

TEST_F(CycleTest, TickWithoutWorkingBitmapsLeavesThemToTheGrabber) {
  // Start-up that stopped early leaves no bitmaps; the grabber makes its own.
  StartWithGames();
  LogIn();
  form.frames.grab.reset();
  form.frames.show.reset();
  // The hook first checks that the cycle handed it no grab bitmap, then builds a 4 by 2 grab
  // bitmap and an empty shown one.
  grabber.onGrab = [](GrabFrames& frames, GrabProgress&) {
    EXPECT_FALSE(frames.grab.has_value());
    frames.grab.emplace(4, 2);
    frames.show.emplace();
  };
  cycle.OnTimer();
  EXPECT_EQ(service.uploads.size(), 1u);
  // The bitmaps made inside the hook are the ones that stay on the form.
  EXPECT_EQ(form.frames.grab->Width(), 4);
}

}  // namespace
}  // namespace kestrava::testing
