/*
 * Stands in for the main window the settings talk to. Each setter first appends its name and raw
 * argument to calls, then stores the value as the control would keep it, so a test can compare
 * what the settings asked for with what a getter later returns. The state fields are public, so a
 * test can preset what the form shows before the code under test reads it. gameCount_ is fixed at
 * construction and is the only bound that is not a constant.
 */
#pragma once

// A main window as the settings see it: it records every setter call and,
// like the real controls, clamps slider positions, enforces the minimum
// window size and leaves no game selected for an index outside the list.

#include <algorithm>
#include <string>
#include <vector>

#include "settings/settings_form.h"

namespace kestrava::settings {

class FakeSettingsForm : public SettingsForm {
 public:
  // With the default of zero games, every SelectGame call leaves game at -1.
  explicit FakeSettingsForm(int gameCount = 0) : gameCount_(gameCount) {}

  // Entries read like "SetQuality(90)" or "SetSaveOnExit(true)", in call order, and hold the
  // argument as passed, before any clamping.
  std::vector<std::string> calls;

  int picture = 1;
  bool saveOnExit = true;  // "Save Settings on Exit?" starts ticked
  std::string user, message, password;
  int game = -1;
  int quality = 30;
  int brightness = 0;
  int height = 414;
  int width = 495;
  bool captureMode = false;
  bool noSend = false;

  int PictureNumber() const override { return picture; }
  void SetPictureNumber(int n) override {
    Record("SetPictureNumber", n);
    picture = n;
  }
  bool SaveOnExit() const override { return saveOnExit; }
  void SetSaveOnExit(bool t) override {
    Record("SetSaveOnExit", t);
    saveOnExit = t;
  }
  std::string User() const override { return user; }
  void SetUser(const std::string& t) override {
    Record("SetUser", t);
    user = t;
  }
  std::string Message() const override { return message; }
  void SetMessage(const std::string& t) override {
    Record("SetMessage", t);
    message = t;
  }
  int GameIndex() const override { return game; }
  void SelectGame(int i) override {
    Record("SelectGame", i);
    // With three games, SelectGame(2) keeps 2 while SelectGame(3) or SelectGame(-5) stores -1;
    // calls still records the index that was asked for.
    game = (i >= 0 && i < gameCount_) ? i : -1;
  }
  int Quality() const override { return quality; }
  void SetQuality(int p) override {
    Record("SetQuality", p);
    // For example, SetQuality(90) records 90 but Quality() then returns 75.
    quality = std::clamp(p, 25, 75);
  }
  int Brightness() const override { return brightness; }
  void SetBrightness(int p) override {
    Record("SetBrightness", p);
    brightness = std::clamp(p, -125, 125);
  }
  int WindowHeight() const override { return height; }
  void SetWindowHeight(int px) override {
    Record("SetWindowHeight", px);
    height = std::max(px, 414);
  }
  int WindowWidth() const override { return width; }
  void SetWindowWidth(int px) override {
    Record("SetWindowWidth", px);
    width = std::max(px, 495);
  }
  std::string Password() const override { return password; }
  void SetPassword(const std::string& t) override {
    Record("SetPassword", t);
    password = t;
  }
  bool CaptureMode() const override { return captureMode; }
  void SetCaptureMode(bool t) override {
    Record("SetCaptureMode", t);
    captureMode = t;
  }
  bool NoSend() const override { return noSend; }
  void SetNoSend(bool t) override {
    Record("SetNoSend", t);
    noSend = t;
  }

 private:
  void Record(const char* what, const std::string& arg) {
    calls.push_back(std::string(what) + "(" + arg + ")");
  }
  void Record(const char* what, int arg) { Record(what, std::to_string(arg)); }
  void Record(const char* what, bool arg) { Record(what, std::string(arg ? "true" : "false")); }

  int gameCount_;
};

}  // namespace kestrava::settings
