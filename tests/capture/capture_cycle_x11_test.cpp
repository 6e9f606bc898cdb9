// The broadcast cycle in local-capture mode with the real grab on a real X
// server: only the window, the timer, the clock and the service are fakes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/cycle.h"
#include "capture/game_grabber.h"
#include "capture/x11/x11_window_system.h"
#include "settings/registry.h"
#include "support/capture/capture_fakes.h"
#include "support/capture/x11/x11_open_on.h"
#include "support/capture/x11/x11_test_window.h"
#include "support/work_dir.h"

namespace kestrava {
namespace {

using testing::LocalMoment;
using testing::StepClock;
using testkit::PrivateXServer;
using testkit::ServerOptions;
using testkit::TestDisplay;
using testkit::TestWindow;
using testkit::WindowSpec;
using testsupport::CurrentDirectory;
using testsupport::TempDir;

class RecordingView : public View {
 public:
  std::vector<std::string> statuses;
  int previewChanges = 0;

  void Refresh() override {}
  void StatusChanged(const std::string& text) override { statuses.push_back(text); }
  void SetBusyCursor(bool) override {}
  void ShowWarning(const std::string&) override {}
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  void PreviewChanged() override { ++previewChanges; }
  void OpenUrl(const std::string&) override {}
  void ExitProcess(int) override {}
  void OpenGameListDialog() override {}
  void CloseWindow() override {}
};

// The cycle reads the same stepping clock as the grabber.
class CycleClock : public Clock {
 public:
  explicit CycleClock(const StepClock& clock) : clock_(clock) {}
  std::chrono::system_clock::time_point Now() const override { return clock_.Now(); }
  void Sleep(std::chrono::milliseconds) override {}

 private:
  const StepClock& clock_;
};

class ManualTimer : public Timer {
 public:
  void SetEnabled(bool on) override { enabled = on; }
  bool Enabled() const override { return enabled; }
  bool enabled = false;
};

// Local capture never reaches the service.
class UnusedService : public net::Service {
 public:
  std::string Login(const std::string&, const std::string&, const std::string&) override {
    throw std::logic_error("login in local-capture mode");
  }
  void Disconnect() override {}
  std::string UploadCapture(const net::UploadRequest&) override {
    throw std::logic_error("upload in local-capture mode");
  }
  std::string HomePage() const override { return "http://localhost/"; }
};

using testkit::OpenOn;

WindowSpec WindowAt(const std::string& className, const std::string& title, int x, int y) {
  WindowSpec shape;
  shape.className = className;
  shape.netWmName = title;
  shape.x = x;
  shape.y = y;
  shape.width = 320;
  shape.height = 240;
  return shape;
}

class LocalCaptureCycle : public ::testing::Test {
 protected:
  explicit LocalCaptureCycle(bool windowManager = true)
      : server_(ServerOptions{.width = 800, .height = 600, .windowManager = windowManager}),
        windows_(OpenOn(server_)),
        grabber_(*windows_, clock_.Source()),
        registry_(dir_.Path() / "registry.reg"),
        cycle_(CyclePorts{view_, timer_, cycleClock_, grabber_, service_, registry_}) {}

  void SetUp() override {
    testing::EnsureGuiApplication();
    cycle_.OnCreate();
    FormState& form = cycle_.Form();
    form.gameItems = {"Stand-in game", kAddRemoveGames};
    form.gameIds = {"StandInGame", kAddRemoveGames};
    form.gameIndex = 0;
    form.captureModeChecked = true;  // "Screen Capture Mode"
    form.noSendChecked = true;       // "Do not send to web"
    cycle_.OnOptionToggled();
    ASSERT_TRUE(timer_.enabled);
    ASSERT_EQ(form.status, "Waiting for game to start");
  }

  std::vector<std::string> CaptureFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      if (entry.path().extension() == ".jpg") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  CurrentDirectory inside_{dir_.Path()};  // the start-up directory
  PrivateXServer server_;
  TestDisplay display_{server_.DisplayName()};
  std::unique_ptr<X11WindowSystem> windows_;
  StepClock clock_{LocalMoment(2026, 12, 7, 9, 5, 3)};
  CycleClock cycleClock_{clock_};
  GameGrabber grabber_;
  RecordingView view_;
  ManualTimer timer_;
  UnusedService service_;
  settings::Registry registry_;
  BroadcastCycle cycle_;
};

TEST_F(LocalCaptureCycle, GameInFrontGivesOneFilePerTickAndAwayStopsThem) {
  TestWindow game(display_, WindowAt("StandInGame", "Stand-in", 40, 40));
  TestWindow other(display_, WindowAt("Editor", "notes", 420, 300));
  ASSERT_TRUE(game.Show());
  ASSERT_TRUE(other.Show());
  // The manager may still give the newest window the focus after the game
  // was made active; once it has made the other one active, it is done with
  // it, and the game's turn comes last.
  ASSERT_TRUE(display_.Activate(other.Id()));
  ASSERT_TRUE(display_.Activate(game.Id()));
  ASSERT_TRUE(testkit::WaitUntil([&] {
    const auto rect = windows_->ClientRect(game.Id());
    return rect && rect->right - rect->left == 320 && rect->bottom - rect->top == 240;
  }));

  for (std::size_t tick = 1; tick <= 3; ++tick) {
    view_.statuses.clear();
    cycle_.OnTimer();
    EXPECT_EQ(view_.statuses,
              (std::vector<std::string>{"Grabbing Pic", "Saving JPEG", "Saving JPEG",
                                        "Waiting for next capture in 30 secs"}))
        << "tick " << tick;
    EXPECT_EQ(CaptureFiles().size(), tick);
    EXPECT_TRUE(timer_.enabled);
    EXPECT_EQ(view_.previewChanges, static_cast<int>(tick));
    ASSERT_TRUE(cycle_.Form().preview.has_value());
    Bitmap scratch;
    const Bitmap* preview = ShownPixels(cycle_.Form().frames, *cycle_.Form().preview, scratch);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(*preview, cycle_.Form().frames.Shown());
  }
  for (const std::string& name : CaptureFiles()) {
    const auto bytes = testsupport::ReadBytes(dir_ / name);
    ASSERT_GE(bytes.size(), 2u) << name;
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
  }
  EXPECT_EQ(cycle_.Form().frames.grab->Width(), 320);
  EXPECT_EQ(cycle_.Form().frames.grab->Height(), 266);
  EXPECT_EQ(testsupport::ReadWholeFile(dir_ / "error.log"), "");  // no error on the way

  ASSERT_TRUE(display_.Activate(other.Id()));
  cycle_.OnTimer();
  EXPECT_EQ(cycle_.Form().status, "Away from game. Capture stopped");
  EXPECT_TRUE(cycle_.Form().awayVisible);
  EXPECT_EQ(CaptureFiles().size(), 3u);
  EXPECT_TRUE(timer_.enabled);
  // Two trace lines for every grab of the game, one for the grab without it.
  const std::string trace = testsupport::ReadWholeFile(dir_ / "jpeg.txt");
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 7);
}

// A window manager keeps windows within the screen; without one, a game
// window can be as large as X11 allows.
class LocalCaptureCycleWithoutManager : public LocalCaptureCycle {
 protected:
  LocalCaptureCycleWithoutManager() : LocalCaptureCycle(false) {}
};

// A game window grown past what a frame can hold: the tick's error is
// recorded, the cycle goes on, and once the window is of a sane size again
// the next tick saves its picture.
TEST_F(LocalCaptureCycleWithoutManager, HugeGameWindowIsAnErrorAndTheCycleGoesOn) {
  TestWindow game(display_, WindowAt("StandInGame", "Stand-in", 40, 40));
  ASSERT_TRUE(game.Show());
  display_.Focus(game.Id());
  game.Resize(65535, 65535);

  cycle_.OnTimer();

  const std::string log = testsupport::ReadWholeFile(dir_ / "error.log");
  EXPECT_TRUE(log.starts_with(
      "The game window is too large to capture: its picture would be 65535 x 65561 pixels"))
      << log;
  EXPECT_TRUE(CaptureFiles().empty());
  EXPECT_TRUE(timer_.enabled);
  EXPECT_EQ(cycle_.Form().status, "There has been an error, Trying to restart capture..");

  game.Resize(320, 240);
  cycle_.OnTimer();

  EXPECT_EQ(cycle_.Form().status, "Waiting for next capture in 30 secs");
  EXPECT_EQ(CaptureFiles().size(), 1u);
  EXPECT_EQ(cycle_.Form().frames.grab->Height(), 266);
  EXPECT_EQ(testsupport::ReadWholeFile(dir_ / "error.log"), log);  // no second error
}

}  // namespace
}  // namespace kestrava
