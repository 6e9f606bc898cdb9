// Window events that arrive while a network call pumps the event loop: no
// second tick or login starts, the stream stays alive under the upload, and
// a close waits for the running tick or login.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/app/cycle_fixture.h"

namespace kestrava::testing {
namespace {

using namespace std::chrono_literals;

class ReentrancyTest : public CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    // The window's close box: ask first, close when allowed.
    view.onCloseWindow = [this] { CloseLikeTheWindow(); };
  }

  void CloseLikeTheWindow() {
    if (cycle.RequestClose()) cycle.OnClose();
  }

  int CountStatus(const std::string& text) const {
    int n = 0;
    for (const std::string& s : view.statuses) n += s == text ? 1 : 0;
    return n;
  }
};

TEST_F(ReentrancyTest, NothingStartsInsideALogin) {
  StartWithGames();
  bool busyInside = false;
  service.onLogin = [&] {
    busyInside = cycle.Busy();
    cycle.OnTimer();
    cycle.OnLoginClicked();
  };

  cycle.OnLoginClicked();

  EXPECT_TRUE(busyInside);
  EXPECT_EQ(service.logins.size(), 1u);
  EXPECT_EQ(grabber.grabs, 0);
  EXPECT_TRUE(form.loggedIn);
  EXPECT_FALSE(cycle.Busy());
}

TEST_F(ReentrancyTest, NothingStartsInsideAnUpload) {
  StartWithGames();
  LogIn();
  service.onUpload = [&](const net::UploadRequest&) {
    cycle.OnTimer();
    cycle.OnLoginClicked();
  };

  cycle.OnTimer();

  EXPECT_EQ(grabber.grabs, 1);
  EXPECT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.logins.size(), 1u);
  EXPECT_EQ(form.pictureNumber, 2);
}

TEST_F(ReentrancyTest, NothingStartsInsideTheAccountCheck) {
  StartWithGames();
  LogIn();
  form.pictureNumber = 5;
  service.onLogin = [&] {
    cycle.OnTimer();
    cycle.OnLoginClicked();
  };

  cycle.OnTimer();

  EXPECT_EQ(grabber.grabs, 1);
  EXPECT_EQ(service.logins.size(), 2u);
  // Once the tick is over, the next one runs again.
  service.onLogin = nullptr;
  cycle.OnTimer();
  EXPECT_EQ(grabber.grabs, 2);
}

TEST_F(ReentrancyTest, ErrorHookDuringAnUploadLeavesTheUploadItsPicture) {
  StartWithGames();
  LogIn();
  std::vector<unsigned char> seenAfterHook;
  service.onUpload = [&](const net::UploadRequest& request) {
    // A pumped event fails meanwhile; the hook drops the form's stream.
    cycle.Dispatch([] { throw std::runtime_error("elsewhere"); });
    EXPECT_EQ(form.captureStream, nullptr);
    seenAfterHook.assign(request.jpeg->begin(), request.jpeg->end());
  };

  cycle.OnTimer();

  EXPECT_EQ(seenAfterHook, grabber.jpeg);
}

TEST_F(ReentrancyTest, CloseDuringAnUploadWaitsForTheTick) {
  StartWithGames();
  LogIn();
  bool allowedInside = true;
  service.onUpload = [&](const net::UploadRequest&) {
    allowedInside = cycle.RequestClose();
    EXPECT_TRUE(cycle.ClosePending());
  };

  cycle.OnTimer();

  EXPECT_FALSE(allowedInside);
  // The tick finished first, then the close ran once and closed the window.
  ASSERT_EQ(CountStatus("Cleaning up before close"), 1);
  EXPECT_EQ(view.statuses.back(), "Cleaning up before close");
  EXPECT_EQ(CountStatus("Waiting for next pic"), 1);
  EXPECT_EQ(clock.sleeps, std::vector<std::chrono::milliseconds>{1000ms});
  EXPECT_EQ(view.closeRequests, 1);
  EXPECT_TRUE(cycle.Closed());
  EXPECT_FALSE(cycle.ClosePending());
  EXPECT_FALSE(timer.enabled);

  // Written after the tick: the picture number had moved on.
  {
    settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, false);
    EXPECT_EQ(key.ReadInteger("hist"), 2);
  }

  // Written once: a value changed since is not overwritten by a second
  // close, and no tick runs any more.
  StoreSettings([](settings::RegistryKey& key) { key.WriteInteger("hist", 4); });
  CloseLikeTheWindow();
  cycle.OnClose();
  cycle.OnTimer();
  {
    settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, false);
    EXPECT_EQ(key.ReadInteger("hist"), 4);
  }
  EXPECT_EQ(clock.sleeps.size(), 1u);
  EXPECT_EQ(grabber.grabs, 1);
}

TEST_F(ReentrancyTest, ExitDuringALoginClosesAfterIt) {
  StartWithGames();
  service.onLogin = [&] { cycle.OnExitChosen(); };

  cycle.OnLoginClicked();

  EXPECT_TRUE(form.loggedIn);
  EXPECT_EQ(view.closeRequests, 2);  // the menu's, then the cycle's own
  EXPECT_EQ(CountStatus("Cleaning up before close"), 1);
  EXPECT_EQ(view.statuses.back(), "Cleaning up before close");
  EXPECT_TRUE(cycle.Closed());
  // The login turned the timer on; the close turned it off for good.
  EXPECT_FALSE(timer.enabled);
}

TEST_F(ReentrancyTest, CloseDuringAFailingTickStillHappens) {
  StartWithGames();
  LogIn();
  grabber.onGrab = [&](GrabFrames&, GrabProgress&) {
    cycle.RequestClose();
    throw std::runtime_error("X server went away");
  };

  cycle.OnTimer();

  EXPECT_TRUE(cycle.Closed());
  EXPECT_EQ(view.closeRequests, 1);
  // One wait of the hook inside the tick, one of the close.
  EXPECT_EQ(clock.sleeps.size(), 2u);
  EXPECT_TRUE(StoredValueExists("hist"));
}

TEST_F(ReentrancyTest, CloseWhenIdleIsAllowedAtOnce) {
  StartWithGames();
  EXPECT_TRUE(cycle.RequestClose());
  EXPECT_FALSE(cycle.ClosePending());
}

}  // namespace
}  // namespace kestrava::testing
