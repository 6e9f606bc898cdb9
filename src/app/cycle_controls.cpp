// The option rule and the controls as the settings store and the window
// set them.

#include <algorithm>
#include <string>

#include "app/cycle.h"

namespace kestrava {

void BroadcastCycle::OnOptionToggled() {
  Dispatch([this] { OptionRule(); });
}

void BroadcastCycle::OptionRule() {
  form_.noSend = form_.noSendChecked;
  form_.captureMode = form_.captureModeChecked;

  if (form_.noSend && form_.captureMode) {
    form_.loginEnabled = false;
    ports_.timer.SetEnabled(true);
    if (!form_.inGame) form_.SetStatus("Waiting for game to start");
  } else {
    form_.loginEnabled = false;
    form_.SetStatus("Kestrava has no active options on");
    ports_.timer.SetEnabled(false);
  }
  if (form_.loggedIn && !form_.noSend) {
    form_.loginEnabled = false;
    ports_.timer.SetEnabled(true);
    form_.SetStatus("Waiting for game to start");
  }
  if (!form_.noSend && !form_.loggedIn) {
    form_.loginEnabled = true;
    ports_.timer.SetEnabled(false);
    form_.SetStatus("Please login");
  }
}

void BroadcastCycle::OnBrightnessChanged() {
  Dispatch([this] { BrightnessChanged(); });
}

void BroadcastCycle::BrightnessChanged() {
  form_.brightnessHint = std::to_string(form_.brightness);
  if (form_.brightnessEnabled) ports_.grabber.ApplyBrightness(form_.frames, form_.brightness);
}

void BroadcastCycle::OnQualityChanged() {
  Dispatch([this] { QualityChanged(); });
}

void BroadcastCycle::QualityChanged() {
  form_.qualityHint = std::to_string(form_.quality);
  form_.qualityLabel = " = " + form_.qualityHint;
}

void BroadcastCycle::OnGameChanged() {
  Dispatch([this] {
    const int last = static_cast<int>(form_.gameItems.size()) - 1;
    if (form_.gameIndex >= 0 && form_.gameIndex == last) ports_.view.OpenGameListDialog();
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
  return form_.saveSettingsChecked;
}

void BroadcastCycle::SetSaveOnExit(bool ticked) {
  if (form_.saveSettingsChecked == ticked) return;
  form_.saveSettingsChecked = ticked;
  OptionRule();
}

std::string BroadcastCycle::User() const {
  return form_.userName;
}

void BroadcastCycle::SetUser(const std::string& text) {
  form_.userName = text;
}

std::string BroadcastCycle::Message() const {
  return form_.message;
}

void BroadcastCycle::SetMessage(const std::string& text) {
  form_.message = text;
}

int BroadcastCycle::GameIndex() const {
  return form_.gameIndex;
}

void BroadcastCycle::SelectGame(int index) {
  const bool inList = index >= 0 && index < static_cast<int>(form_.gameItems.size());
  form_.gameIndex = inList ? index : -1;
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
  return form_.password;
}

void BroadcastCycle::SetPassword(const std::string& text) {
  form_.password = text;
}

bool BroadcastCycle::CaptureMode() const {
  return form_.captureModeChecked;
}

void BroadcastCycle::SetCaptureMode(bool ticked) {
  if (form_.captureModeChecked == ticked) return;
  form_.captureModeChecked = ticked;
  OptionRule();
}

bool BroadcastCycle::NoSend() const {
  return form_.noSendChecked;
}

void BroadcastCycle::SetNoSend(bool ticked) {
  if (form_.noSendChecked == ticked) return;
  form_.noSendChecked = ticked;
  OptionRule();
}

}  // namespace kestrava
