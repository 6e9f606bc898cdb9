// Opening the X11 window system, and what every operation does once the X
// server has gone away.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "capture/x11/x11_window_system.h"
#include "support/capture/x11/x11_test_window.h"

namespace kestrava {
namespace {

using ::testing::HasSubstr;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // Saves a name's value only on its first Set, so setting the same name twice still restores what
  // the process had before the test; a nullopt value unsets the variable.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // getenv gives null for an unset variable; that is stored as nullopt, so the destructor
      // unsets it rather than setting it to an empty string.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  // Each saved name gets back its old value, or is unset when it had none, so later tests see the
  // environment as it was.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  // Maps each name to its value before the first Set; nullopt means it was unset then.
  std::map<std::string, std::optional<std::string>> saved_;
};

struct NoDisplayCase {
  std::string name;
  // nullopt leaves DISPLAY unset; an empty string sets it, and the DisplayEmpty case expects that
  // to fail like an unset one.
  std::optional<std::string> display;
  std::optional<std::string> wayland;
  std::string message;
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, SaysWhyThereIsNoWindowCapture) {
  ScopedEnv env;
  env.Set("DISPLAY", GetParam().display);
  env.Set("WAYLAND_DISPLAY", GetParam().wayland);

  // With no argument, Open takes the display name from the environment.
  const auto result = X11WindowSystem::Open();

  EXPECT_EQ(result.windowSystem, nullptr);
  EXPECT_EQ(result.error, GetParam().message);
}

// The last lambda makes each case's name the test's suffix, so names must stay letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Sessions, NoDisplayTest,
    ::testing::Values(
        NoDisplayCase{"DisplayUnset", std::nullopt, std::nullopt,
                      "Window capture needs an X11 session (DISPLAY is not set)"},
        NoDisplayCase{"DisplayEmpty", "", std::nullopt,
                      "Window capture needs an X11 session (DISPLAY is not set)"},
        NoDisplayCase{"WaylandWithoutX", std::nullopt, "wayland-0",
                      "Window capture needs X11: this Wayland session has no X11 display "
                      "(XWayland is not running, DISPLAY is not set)"},
        NoDisplayCase{"MalformedDisplay", "no-such-thing", std::nullopt,
                      "Cannot open X11 display 'no-such-thing' (not a valid display name)"}),
    [](const auto& param) { return param.param.name; });

// A display number far above those servers pick for themselves, with no
// lock file: nobody serves it.
std::string UnservedDisplay() {
  // Tries 4000, 4001 and on, returning the first number with neither lock file nor socket: ":4000"
  // when both /tmp/.X4000-lock and /tmp/.X11-unix/X4000 are absent.
  for (int n = 4000;; ++n) {
    const std::string suffix = std::to_string(n);
    if (access(("/tmp/.X" + suffix + "-lock").c_str(), F_OK) != 0 &&
        access(("/tmp/.X11-unix/X" + suffix).c_str(), F_OK) != 0) {
      return ":" + suffix;
    }
  }
}

TEST(OpenTest, DisplayWithoutServerIsReportedByName) {
  const std::string name = UnservedDisplay();

  const auto result = X11WindowSystem::Open(name);

  EXPECT_EQ(result.windowSystem, nullptr);
  EXPECT_EQ(result.error, "Cannot open X11 display '" + name +
                              "' (no X server answered, or it refused the connection)");
}

TEST(OpenTest, ScreenTheServerDoesNotHave) {
  testkit::PrivateXServer server;
  // The part after the dot picks the screen, so ".3" asks for screen 3, which the private server
  // is expected not to have.
  const auto result = X11WindowSystem::Open(server.DisplayName() + ".3");

  EXPECT_EQ(result.windowSystem, nullptr);
  EXPECT_THAT(result.error, HasSubstr("no such screen"));
}

// XWayland sets DISPLAY inside a Wayland session; then X11 is there to use.
TEST(OpenTest, TakesDisplayFromTheEnvironmentAlsoUnderWayland) {
  testkit::PrivateXServer server;
  ScopedEnv env;
  env.Set("DISPLAY", server.DisplayName());
  // WAYLAND_DISPLAY is set too, yet unlike the WaylandWithoutX case Open succeeds, because DISPLAY
  // is set.
  env.Set("WAYLAND_DISPLAY", "wayland-0");

  const auto result = X11WindowSystem::Open();

  // ASSERT ends the test when opening failed, so the dereferences below never meet a null pointer;
  // the streamed error shows why it failed.
  ASSERT_NE(result.windowSystem, nullptr) << result.error;
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.windowSystem->DisplayName(), server.DisplayName());
  // A fresh server has no focused window, so the foreground window reads as 0.
  EXPECT_EQ(result.windowSystem->ForegroundWindow(), 0u);
}

TEST(OpenTest, ExplicitNameWinsOverTheEnvironment) {
  testkit::PrivateXServer server;
  ScopedEnv env;
  // This value fails on its own, as the MalformedDisplay case shows, so success proves the
  // explicit argument was used.
  env.Set("DISPLAY", "no-such-thing");

  const auto result = X11WindowSystem::Open(server.DisplayName());

  ASSERT_NE(result.windowSystem, nullptr) << result.error;
  EXPECT_EQ(result.windowSystem->DisplayName(), server.DisplayName());
}

// Every operation after the server died: an error naming the display, no
// crash, and the same again on the next call.
struct LostCase {
  std::string name;
  // Runs one operation against the window made before the kill; any result is dropped, since only
  // the thrown error counts.
  std::function<void(WindowSystem&, WindowId)> call;
};

class LostServerTest : public ::testing::TestWithParam<LostCase> {};

TEST_P(LostServerTest, EveryCallRaisesAnErrorNamingTheDisplay) {
  testkit::PrivateXServer server;
  // Declared outside the block so the id outlives the test window.
  WindowId window = 0;
  auto result = X11WindowSystem::Open(server.DisplayName());
  ASSERT_NE(result.windowSystem, nullptr) << result.error;
  X11WindowSystem& ws = *result.windowSystem;
  {
    // A second connection draws the window, so ws's own connection is the one left facing a dead
    // server.
    testkit::TestDisplay display(server.DisplayName());
    testkit::WindowSpec shape;
    shape.className = "Lost";
    testkit::TestWindow w(display, shape);
    ASSERT_TRUE(w.Show());
    window = w.Id();
    // Hold a shared memory segment when the server dies, so its release on
    // the way out is covered too.
    Bitmap picture(20, 20);
    ASSERT_TRUE(ws.CopyScreen(Rect{0, 0, 20, 20}, picture, 0, 0));
    // Killed while the window and its display connection are still alive, so both are destroyed at
    // the block's end against a dead server.
    server.Kill();
  }

  // The second attempt checks that a failed call leaves the window system able to report the same
  // error again instead of crashing or succeeding.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      GetParam().call(ws, window);
      // Reached only when the call returned normally, which counts as a failure.
      ADD_FAILURE() << "no error on attempt " << attempt;
    } catch (const WindowSystemError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Lost the connection to the X11 display '" + server.DisplayName() + "'");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, LostServerTest,
    ::testing::Values(
        LostCase{"ForegroundWindow", [](WindowSystem& ws, WindowId) { ws.ForegroundWindow(); }},
        LostCase{"WindowTitle", [](WindowSystem& ws, WindowId w) { ws.WindowTitle(w); }},
        LostCase{"ClassName", [](WindowSystem& ws, WindowId w) { ws.ClassName(w); }},
        LostCase{"FindWindowByClass",
                 [](WindowSystem& ws, WindowId) { ws.FindWindowByClass("Lost"); }},
        LostCase{"ClientRect", [](WindowSystem& ws, WindowId w) { ws.ClientRect(w); }},
        LostCase{"CopyScreen",
                 [](WindowSystem& ws, WindowId) {
                   // A fresh target for each call; the bool result is ignored because the copy
                   // must throw instead.
                   Bitmap target(10, 10);
                   ws.CopyScreen(Rect{0, 0, 10, 10}, target, 0, 0);
                 }}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace kestrava
