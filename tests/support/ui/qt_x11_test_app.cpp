// One QApplication for every widget test of a binary, on the xcb platform
// of a private X server started for it: real windows, a real pointer and
// real screen pixels, never the desktop of whoever runs the tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <memory>

#include "support/capture/x11/x11_test_window.h"

namespace {

// The X server must exist before the application connects to it.
class X11ApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Room for two windows' worth of widgets side by side.
    server_ = std::make_unique<kestrava::testkit::PrivateXServer>(
        kestrava::testkit::ServerOptions{.width = 1280, .height = 800});
    ::setenv("DISPLAY", server_->DisplayName().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    app_.reset();
    server_.reset();
  }

 private:
  std::unique_ptr<kestrava::testkit::PrivateXServer> server_;
  int argc_ = 1;
  char name_[24] = "kestrava-x11-tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new X11ApplicationEnvironment);

}  // namespace
