// The option rule and the controls as the settings store and the window
// set them.

#include <algorithm>
#include <string>

#include "app/cycle.h"

namespace kestrava {

void BroadcastCycle::CheckBox3Click() {
  Dispatch([this] { OptionRule(); });
}

void BroadcastCycle::OptionRule() {
  form_.noSend = form_.checkBox3;
  form_.captureMode = form_.checkBox2;

  if (form_.noSend && form_.captureMode) {
    form_.button1Enabled = false;
    ports_.timer.SetEnabled(true);
    if (!form_.inGame) form_.SetStatus("Waiting for game to start");
  } else {
    form_.button1Enabled = false;
    form_.SetStatus("Kestrava has no active options on");
    ports_.timer.SetEnabled(false);
  }
  if (form_.loggedIn && !form_.noSend) {
    form_.button1Enabled = false;
    ports_.timer.SetEnabled(true);
    form_.SetStatus("Waiting for game to start");
  }
  if (!form_.noSend && !form_.loggedIn) {
    form_.button1Enabled = true;
    ports_.timer.SetEnabled(false);
    form_.SetStatus("Please login");
  }
}

void BroadcastCycle::TrackBarChange() {
  Dispatch([this] { BrightnessChanged(); });
}

void BroadcastCycle::BrightnessChanged() {
  form_.trackBarHint = std::to_string(form_.brightness);
  if (form_.brightnessEnabled) ports_.grabber.ApplyBrightness(form_);
}

void BroadcastCycle::TrackBar2Change() {
  Dispatch([this] { QualityChanged(); });
}

void BroadcastCycle::QualityChanged() {
  form_.trackBar2Hint = std::to_string(form_.quality);
  form_.label7 = " = " + form_.trackBar2Hint;
}

void BroadcastCycle::GLChange() {
  Dispatch([this] {
    const int last = static_cast<int>(form_.glItems.size()) - 1;
    if (form_.glIndex >= 0 && form_.glIndex == last) ports_.view.OpenGameListDialog();
  });
}

int BroadcastCycle::PictureNumber() const {
  return form_.pictureNumber;
}

void BroadcastCycle::SetPictureNumber(int number) {
  // A damaged stored number would otherwise count up without end and never
  // reach the account check.
  form_.pictureNumber = (number >= 1 && number <= 5) ? number : 1;
}

bool BroadcastCycle::SaveOnExit() const {
  return form_.checkBox1;
}

void BroadcastCycle::SetSaveOnExit(bool ticked) {
  if (form_.checkBox1 == ticked) return;
  form_.checkBox1 = ticked;
  OptionRule();
}

std::string BroadcastCycle::User() const {
  return form_.edit1;
}

void BroadcastCycle::SetUser(const std::string& text) {
  form_.edit1 = text;
}

std::string BroadcastCycle::Message() const {
  return form_.edit2;
}

void BroadcastCycle::SetMessage(const std::string& text) {
  form_.edit2 = text;
}

int BroadcastCycle::GameIndex() const {
  return form_.glIndex;
}

void BroadcastCycle::SelectGame(int index) {
  const bool inList = index >= 0 && index < static_cast<int>(form_.glItems.size());
  form_.glIndex = inList ? index : -1;
}

int BroadcastCycle::Quality() const {
  return form_.quality;
}

void BroadcastCycle::SetQuality(int position) {
  position = std::clamp(position, kQualityMin, kQualityMax);
  if (position == form_.quality) return;
  form_.quality = position;
  QualityChanged();
}

int BroadcastCycle::Brightness() const {
  return form_.brightness;
}

void BroadcastCycle::SetBrightness(int position) {
  position = std::clamp(position, kBrightnessMin, kBrightnessMax);
  if (position == form_.brightness) return;
  form_.brightness = position;
  BrightnessChanged();
}

int BroadcastCycle::WindowHeight() const {
  return form_.windowHeight;
}

void BroadcastCycle::SetWindowHeight(int pixels) {
  form_.windowHeight = std::max(pixels, kMinWindowHeight);
}

int BroadcastCycle::WindowWidth() const {
  return form_.windowWidth;
}

void BroadcastCycle::SetWindowWidth(int pixels) {
  form_.windowWidth = std::max(pixels, kMinWindowWidth);
}

std::string BroadcastCycle::Password() const {
  return form_.edit3;
}

void BroadcastCycle::SetPassword(const std::string& text) {
  form_.edit3 = text;
}

bool BroadcastCycle::CaptureMode() const {
  return form_.checkBox2;
}

void BroadcastCycle::SetCaptureMode(bool ticked) {
  if (form_.checkBox2 == ticked) return;
  form_.checkBox2 = ticked;
  OptionRule();
}

bool BroadcastCycle::NoSend() const {
  return form_.checkBox3;
}

void BroadcastCycle::SetNoSend(bool ticked) {
  if (form_.checkBox3 == ticked) return;
  form_.checkBox3 = ticked;
  OptionRule();
}

}  // namespace kestrava
