// The option rule, the controls' change handlers, and the settings: set on
// the controls at start-up, taken from them at close.

#include <algorithm>
#include <exception>
#include <string>

#include "app/cycle.h"
#include "app/cycle_internal.h"
#include "settings/settings_store.h"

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
    if (form_.gameIndex < 0 || form_.gameIndex != last) return;
    // The dialog downloads the list before it opens, for up to the connect
    // limit, while window events run: the user sees that it works, and
    // choosing the item again meanwhile starts no second download.
    if (downloadingGameList_) return;
    cycle_detail::ScopedFlag downloading(downloadingGameList_);
    const std::string before = form_.status;
    form_.SetStatus(kDownloadingGameListStatus);
    HoldBusyCursor(true);
    try {
      ports_.view.OpenGameListDialog();
    } catch (...) {
      HoldBusyCursor(false);
      throw;
    }
    HoldBusyCursor(false);
    // A tick or the exception hook may have said something newer meanwhile.
    if (form_.status == kDownloadingGameListStatus) form_.SetStatus(before);
  });
}

void BroadcastCycle::SelectGame(int index) {
  const bool inList = index >= 0 && index < static_cast<int>(form_.gameItems.size());
  form_.gameIndex = inList ? index : -1;
}

void BroadcastCycle::RestoreSettings() {
  const settings::SettingsRead read =
      settings::ReadSettings(ports_.registry, cipher_, form_.userName);
  // What was read before an error is restored before the error is
  // reported, as when each value was set the moment it was read.
  ApplySettings(read.values);
  // Only what reached the controls counts as read.
  unreadSettings_ = read.unread;
  if (read.error) std::rethrow_exception(read.error);
}

void BroadcastCycle::ApplySettings(const settings::StoredSettings& values) {
  // A check box set from code is a click when its state changes.
  auto setBox = [this](bool& checked, bool ticked) {
    if (checked == ticked) return;
    checked = ticked;
    OptionRule();
  };

  if (values.pictureNumber) {
    // A number above the round would still reach the account check right
    // after its first upload; the fault is at the ends of the range: the
    // largest overflows when counted up, and the most negative would take
    // billions of uploads to get there. The round starts over instead.
    const int number = *values.pictureNumber;
    form_.pictureNumber = (number >= 1 && number <= cycle_detail::kPicturesPerCheck) ? number : 1;
  }
  if (values.saveOnExit) setBox(form_.saveSettingsChecked, *values.saveOnExit);
  if (values.userName) form_.userName = *values.userName;
  if (values.message) form_.message = *values.message;
  if (values.gameIndex) SelectGame(*values.gameIndex);
  if (values.quality) {
    const int position = std::clamp(*values.quality, kQualityMin, kQualityMax);
    if (position != form_.quality) {
      form_.quality = position;
      QualityChanged();
    }
  }
  if (values.brightness) {
    const int position = std::clamp(*values.brightness, kBrightnessMin, kBrightnessMax);
    if (position != form_.brightness) {
      form_.brightness = position;
      BrightnessChanged();
    }
  }
  if (values.windowHeight) form_.windowHeight = std::max(*values.windowHeight, kMinWindowHeight);
  if (values.windowWidth) form_.windowWidth = std::max(*values.windowWidth, kMinWindowWidth);
  if (values.password) form_.password = *values.password;
  if (values.captureMode) setBox(form_.captureModeChecked, *values.captureMode);
  if (values.noSend) setBox(form_.noSendChecked, *values.noSend);
}

settings::StoredSettings BroadcastCycle::SettingsToStore() const {
  settings::StoredSettings values;
  values.pictureNumber = form_.pictureNumber;
  values.saveOnExit = form_.saveSettingsChecked;
  values.userName = form_.userName;
  values.message = form_.message;
  values.gameIndex = form_.gameIndex;
  values.quality = form_.quality;
  values.brightness = form_.brightness;
  values.windowHeight = form_.windowHeight;
  values.windowWidth = form_.windowWidth;
  values.password = form_.password;
  values.captureMode = form_.captureModeChecked;
  values.noSend = form_.noSendChecked;
  return values;
}

}  // namespace kestrava
