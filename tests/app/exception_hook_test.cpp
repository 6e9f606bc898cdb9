// The one exception hook: the error.log record, the wait inside a tick and
// the restart of the cycle.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/app/cycle_fixture.h"
#include "text/locale_text.h"

namespace kestrava::testing {
namespace {

using namespace std::chrono_literals;

// The warning the hook shows when not logged in and sending to the web. Its two lines are joined
// by "\n\r", the same separator the error log uses.
const char* const kAuthWarning = "Error in Authentication\n\rPlease check network connection";

// One error.log record as the hook writes it: the message, the status shown when the error was
// thrown, and the date and time, each followed by "\n\r", then a closing "\r\n". Expected logs are
// built by concatenating these records.
std::string Record(const std::string& message, const std::string& status,
                   std::chrono::system_clock::time_point when) {
  return message + "\n\r" + status + "\n\r" + text::DateTimeText(when) + "\n\r" + "\r\n";
}

TEST_F(CycleTest, ErrorInsideATickWaitsLogsAndRestarts) {
  StartWithGames();
  LogIn();
  // Reporting the copy first sets the status to "Grabbing Pic" before the throw; that status, not
  // the hook's own texts, is the one the record keeps.
  grabber.onGrab = [](GrabFrames&, GrabProgress& progress) {
    progress.CopyStarting();
    throw std::runtime_error("JPEG error #42");
  };
  view.statuses.clear();

  cycle.OnTimer();

  // A single 1000 ms sleep: the hook waits only because the error came from inside a tick.
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>{1000ms});
  EXPECT_EQ(view.statuses,
            (std::vector<std::string>{"Grabbing Pic",
                                      "There has been an error, logging and trying to correct..",
                                      "There has been an error, Trying to restart capture.."}));
  EXPECT_EQ(ErrorLog(), Record("JPEG error #42", "Grabbing Pic", clock.now));
  EXPECT_TRUE(timer.enabled);
  EXPECT_TRUE(form.awayVisible);
  EXPECT_FALSE(form.inGame);
  EXPECT_EQ(form.captureStream, nullptr);
  EXPECT_TRUE(view.warnings.empty());  // logged in: no authentication warning
  // The tick is over: no hourglass left, and it counts as idle again.
  EXPECT_FALSE(view.busyCursor);
  EXPECT_TRUE(form.cycleIdle);
  EXPECT_FALSE(cycle.Busy());
}

TEST_F(CycleTest, NoTickStartsWhileTheHooksWarningWaitsForTheUser) {
  cycle.OnCreate();  // nothing selected: a tick would fail on it
  int ticksTried = 0;
  // The warning callback stands in for the modal box; calling OnTimer from it simulates a tick
  // arriving while the user has not answered yet.
  view.onWarning = [&] {
    // The re-armed timer fires while the box is up.
    ++ticksTried;
    cycle.OnTimer();
  };

  cycle.Dispatch([] { throw std::runtime_error("Failed to set data for 'Quake'"); });

  EXPECT_EQ(ticksTried, 1);
  EXPECT_EQ(view.warnings, std::vector<std::string>{kAuthWarning});
  // The tick ran but grabbed nothing: the cycle refuses ticks while the hook's warning is up.
  EXPECT_EQ(grabber.grabs, 0);
  EXPECT_FALSE(timer.enabled) << "off once the user has answered";

  // Outside the hook the timer's ticks run again.
  view.onWarning = nullptr;
  // Sets up a local capture (no sending, capture mode) with a valid selection, so the next tick
  // can grab without a login.
  form.noSendChecked = true;
  form.captureModeChecked = true;
  cycle.OnOptionToggled();
  form.gameItems = {"Quake", "Add/Remove games"};
  form.gameIds = {"QuakeClass", "Add/Remove games"};
  form.gameIndex = 0;
  cycle.OnTimer();
  EXPECT_EQ(grabber.grabs, 1);
}

TEST_F(CycleTest, ErrorOutsideATickDoesNotWait) {
  StartWithGames();
  // The login throws, so the error reaches the hook from a click, outside any tick.
  service.onLogin = [] { throw std::runtime_error("Connection refused"); };
  view.statuses.clear();

  cycle.OnLoginClicked();

  EXPECT_TRUE(clock.sleeps.empty());
  EXPECT_EQ(
      view.statuses,
      (std::vector<std::string>{
          "Logging in", "There has been an error, logging and trying to correct..",
          "There has been an error, Trying to restart capture..", "Error in Authentication"}));
  // After the hook's two statuses come "Error in Authentication" and the warning, because the user
  // is neither logged in nor set to not send.
  EXPECT_EQ(view.warnings, std::vector<std::string>{kAuthWarning});
  EXPECT_EQ(ErrorLog(), Record("Connection refused", "Logging in", clock.now));
  // Back to "waiting for login".
  EXPECT_EQ(form.caption, BaseCaption());
  EXPECT_TRUE(form.loginEnabled);
  EXPECT_TRUE(form.userNameEnabled);
  EXPECT_TRUE(form.passwordEnabled);
  EXPECT_FALSE(timer.enabled);
  // The failed login gave back its connection and the cursor.
  EXPECT_EQ(service.disconnects, 1);
  EXPECT_FALSE(view.busyCursor);
}

TEST_F(CycleTest, NoAuthenticationWarningWhenNotSendingToTheWeb) {
  StartWithGames();
  form.noSendChecked = true;
  cycle.OnOptionToggled();
  service.onLogin = [] { throw std::runtime_error("Connection refused"); };

  // With no-send checked, the same failed login restarts the timer instead of returning to the
  // login, and shows no warning.
  cycle.OnLoginClicked();

  EXPECT_TRUE(view.warnings.empty());
  EXPECT_EQ(form.status, "There has been an error, Trying to restart capture..");
  EXPECT_TRUE(timer.enabled);
}

TEST_F(CycleTest, EachErrorAppendsOneRecord) {
  StartWithGames();
  // form.status is set directly because the hook records whatever status is current when it runs.
  form.status = "first status";
  cycle.HandleException(std::runtime_error("one"));
  form.status = "second status";
  cycle.HandleException(std::runtime_error("two"));

  EXPECT_EQ(ErrorLog(),
            Record("one", "first status", clock.now) + Record("two", "second status", clock.now));
}

TEST_F(CycleTest, ErrorAfterAFailedTickDoesNotWait) {
  StartWithGames();
  LogIn();
  grabber.onGrab = [](GrabFrames&, GrabProgress&) { throw std::runtime_error("boom"); };
  cycle.OnTimer();
  ASSERT_EQ(clock.sleeps.size(), 1u);

  // Logged out again, so the click goes through the login path, whose failure must not add a
  // second sleep.
  form.loggedIn = false;
  service.onLogin = [] { throw std::runtime_error("Connection refused"); };
  cycle.OnLoginClicked();
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

TEST_F(CycleTest, LogThatCannotBeWrittenStillRestartsTheCycle) {
  StartWithGames();
  LogIn();
  // A start directory that does not exist: the hook cannot write the log there and must not create
  // the directory.
  form.startDir = (Dir() / "gone").string();

  cycle.HandleException(std::runtime_error("disk trouble"));

  EXPECT_EQ(form.status, "There has been an error, Trying to restart capture..");
  EXPECT_TRUE(timer.enabled);
  EXPECT_FALSE(std::filesystem::exists(Dir() / "gone"));
}

TEST_F(CycleTest, ErrorLogStaysInTheStartUpDirectory) {
  StartWithGames();
  std::filesystem::create_directory(Dir() / "elsewhere");
  // Changing the working directory after start-up must not move the log; it stays in the directory
  // recorded at start.
  std::filesystem::current_path(Dir() / "elsewhere");

  cycle.HandleException(std::runtime_error("moved"));

  EXPECT_EQ(ErrorLog().rfind("moved\n\r", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(Dir() / "elsewhere" / "error.log"));
}

TEST_F(CycleTest, UnknownExceptionIsHandledLikeAnyOther) {
  StartWithGames();
  LogIn();
  // A thrown int is not a std::exception; the hook records it as "Unknown error" and otherwise
  // treats it like any other exception.
  grabber.onGrab = [](GrabFrames&, GrabProgress&) { throw 42; };
  cycle.OnTimer();
  EXPECT_EQ(ErrorLog().rfind("Unknown error\n\r", 0), 0u);
  EXPECT_TRUE(timer.enabled);
}

}  // namespace
}  // namespace kestrava::testing
