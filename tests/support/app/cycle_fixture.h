#pragma once

// A cycle wired to fakes of the window, timer, clock, grabber and service,
// and to a real settings file in a temporary folder that is also the
// current directory (the cycle's start-up directory).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/cycle.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "support/app/cycle_fakes.h"
#include "support/work_dir.h"

namespace kestrava::testing {

class CycleTest : public ::testing::Test {
 protected:
  CycleTest()
      : registry(dir_ / "registry.reg"),
        cycle(CyclePorts{view, timer, clock, grabber, service, registry}),
        form(cycle.Form()) {}

  void SetUp() override {
    oldDir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
  }

  void TearDown() override { std::filesystem::current_path(oldDir_); }

  const std::filesystem::path& Dir() const { return dir_.Path(); }

  // The window after start-up with games to choose from, the second one
  // selected, and a user who has typed his credentials.
  void StartWithGames() {
    cycle.OnCreate();
    form.gameItems = {"Quake", "Doom", "Add/Remove games"};
    form.gameIds = {"QuakeClass", "DoomClass", "Add/Remove games"};
    form.gameIndex = 1;
    form.userName = "my name";
    form.password = " a b ";
  }

  void LogIn() {
    service.loginReplies.push_back("Y");
    cycle.OnLoginClicked();
    ASSERT_TRUE(form.loggedIn);
  }

  std::string ReadFile(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string ErrorLog() const { return ReadFile(dir_ / "error.log"); }

  // Stores values in the settings key as a previous run would have left
  // them; `store` gets the open key.
  template <typename F>
  void StoreSettings(F store) {
    settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, true);
    store(key);
    key.Close();
  }

  bool StoredValueExists(const std::string& name) {
    settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, true);
    return key.ValueExists(name);
  }

  testsupport::TempDir dir_{"kestrava-app"};
  std::filesystem::path oldDir_;
  FakeView view;
  FakeTimer timer;
  FakeClock clock;
  FakeGrabber grabber;
  FakeService service;
  settings::Registry registry;
  BroadcastCycle cycle;
  FormState& form;
};

}  // namespace kestrava::testing
