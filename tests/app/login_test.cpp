// Login and its replies, including the upgrade-required exit.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/app/cycle_fixture.h"

namespace kestrava::testing {
namespace {

// The whole warning a refused login shows, with its line break written as \n\r; each refusal case
// compares the warnings list against this one entry.
const char* const kFailedWarning = "Failed Authentication\n\rPlease check user name and password";

// Each parameter is the raw reply text the fake service hands back to the login.
class LoginReplyTest : public CycleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LoginReplyTest, AnythingButExactlyYIsARefusal) {
  StartWithGames();
  // The reply is queued before the click, and the statuses from start-up are cleared so that only
  // the login's own statuses are compared.
  service.loginReplies.push_back(GetParam());
  view.statuses.clear();

  cycle.OnLoginClicked();

  EXPECT_FALSE(form.loggedIn);
  EXPECT_EQ(view.statuses,
            (std::vector<std::string>{"Logging in", "Please re-login -- failed authenticated"}));
  EXPECT_EQ(view.warnings, std::vector<std::string>{kFailedWarning});
  EXPECT_EQ(form.caption, BaseCaption());
  EXPECT_TRUE(form.loginEnabled);
  EXPECT_TRUE(form.userNameEnabled);
  EXPECT_TRUE(form.passwordEnabled);
  EXPECT_FALSE(timer.enabled);
  // The connection is dropped once after a refusal, just as it is after an accepted login.
  EXPECT_EQ(service.disconnects, 1);
  EXPECT_FALSE(view.busyCursor);
}

// Only an exact "Y" is an acceptance, so a trailing CR LF, lower case, a leading blank, a doubled
// letter and an empty reply all take the refusal path.
INSTANTIATE_TEST_SUITE_P(Replies, LoginReplyTest,
                         ::testing::Values("N", "", "Y\r\n", "y", " Y", "YY"));

TEST_F(CycleTest, AcceptedLoginStartsBroadcasting) {
  StartWithGames();
  service.loginReplies.push_back("Y");
  view.statuses.clear();

  cycle.OnLoginClicked();

  ASSERT_EQ(service.logins.size(), 1u);
  // Credentials lose every blank; the version goes as its text.
  EXPECT_EQ(service.logins[0].user, "myname");
  EXPECT_EQ(service.logins[0].password, "ab");
  // The caption below is built from this same version text, with a trailing blank after "Logged
  // In".
  EXPECT_EQ(service.logins[0].version, "1.2");
  EXPECT_TRUE(form.loggedIn);
  EXPECT_EQ(form.caption, "Kestrava V 1.2 Logged In ");
  EXPECT_EQ(view.statuses,
            (std::vector<std::string>{
                "Logging in", "User has authenticated -- Preparing to capture in 30 seconds"}));
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_TRUE(timer.enabled);
  // The credentials stay locked while logged in.
  EXPECT_FALSE(form.loginEnabled);
  EXPECT_FALSE(form.userNameEnabled);
  EXPECT_FALSE(form.passwordEnabled);
  EXPECT_EQ(service.disconnects, 1);
  EXPECT_FALSE(view.busyCursor);
}

TEST_F(CycleTest, LoginLocksTheFormWhileTheRequestRuns) {
  StartWithGames();
  // The timer is switched on first, so the hook can see the login switch it off while the request
  // is in flight.
  timer.enabled = true;
  bool seenLocked = false;
  // The hook runs inside the service call and records whether every control was locked, the cursor
  // was busy and the timer was off at that moment.
  service.onLogin = [&] {
    seenLocked = !form.loginEnabled && !form.userNameEnabled && !form.passwordEnabled &&
                 view.busyCursor && !timer.enabled;
  };
  cycle.OnLoginClicked();
  EXPECT_TRUE(seenLocked);
}

// answerYes is the fake view's reply to the question; urls is what must have been opened as a
// result, which is nothing for a No.
struct UpgradeCase {
  bool answerYes;
  std::vector<std::string> urls;
};

// Only the answer is printed, which is enough to tell the two cases apart.
void PrintTo(const UpgradeCase& c, std::ostream* os) {
  *os << (c.answerYes ? "Yes" : "No");
}

class UpgradeExitTest : public CycleTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeExitTest, LoginReplyUOffersTheUpgradeAndEndsTheProcess) {
  StartWithGames();
  view.answerYes = GetParam().answerYes;
  service.loginReplies.push_back("U");
  view.statuses.clear();

  cycle.OnLoginClicked();

  ASSERT_EQ(view.questions.size(), 1u);
  EXPECT_EQ(view.questions[0].text,
            "To continue to broadcasting you must upgrade.  Would like to upgrade now?");
  EXPECT_EQ(view.questions[0].caption, "Upgrade Notice");
  EXPECT_EQ(view.openedUrls, GetParam().urls);
  // The exit code is 0 for both answers; the dialog changes only whether the page is opened.
  EXPECT_EQ(view.exitCodes, std::vector<int>{0});
  // Nothing of the login's later steps ran.
  EXPECT_FALSE(form.loggedIn);
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_EQ(view.statuses, std::vector<std::string>{"Logging in"});
  EXPECT_TRUE(cycle.Closed());
}

INSTANTIATE_TEST_SUITE_P(Answers, UpgradeExitTest,
                         ::testing::Values(UpgradeCase{true, {"http://kestrava.test/"}},
                                           UpgradeCase{false, {}}));

TEST_F(CycleTest, UpgradeExitDoesNotWriteTheSettings) {
  StartWithGames();
  service.loginReplies.push_back("U");
  // The "U" reply exits the process, so the calls below model window events that still arrive
  // afterwards.
  cycle.OnLoginClicked();
  ASSERT_EQ(view.exitCodes, std::vector<int>{0});

  // Whatever the window still does on its way out, the close sequence
  // does not run and nothing reaches the settings file.
  cycle.OnClose();
  cycle.OnTimer();
  EXPECT_FALSE(StoredValueExists("hist"));
  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(grabber.grabs, 0);
}

}  // namespace
}  // namespace kestrava::testing
