#pragma once

// The broadcast cycle: start-up, option rule, login, tick, activation hook,
// exception hook and close of the main window, over FormState and the ports.

#include <exception>
#include <functional>
#include <string>

#include "app/form_state.h"
#include "app/ports.h"
#include "crypto/blowfish.h"
#include "settings/settings_form.h"

namespace kestrava {

namespace settings {
class Registry;
}

// The program's version number and the text made from it with the locale's
// decimal separator.
inline constexpr double kVersion = 1.2;
std::string VersionText();
std::string BaseCaption();  // "Kestrava V " + version text

struct CyclePorts {
  View& view;
  Timer& timer;
  Clock& clock;
  Grabber& grabber;
  Service& service;
  settings::Registry& registry;
};

class BroadcastCycle : public settings::SettingsForm {
 public:
  explicit BroadcastCycle(CyclePorts ports);

  FormState& Form() { return form_; }
  const FormState& Form() const { return form_; }

  // Event handlers, named after the control and the event. Each one runs
  // through Dispatch, so an exception reaches the exception hook.
  void FormCreate();
  void FormPaint();  // bound to activation
  void FormClose();
  void CheckBox3Click();  // bound to all three check boxes
  void Button1Click();
  void Timer1Timer();
  void TrackBarChange();
  void TrackBar2Change();
  void GLChange();
  void Exit1Click();

  // Runs an event handler; any exception that escapes it goes to the
  // exception hook.
  void Dispatch(const std::function<void()>& handler);
  void ApplicationEvents1Exception(const std::exception& error);

  // True while a tick or a login runs (network calls pump window events, so
  // handlers can arrive in the middle of one).
  bool Busy() const;
  // Closing while busy is deferred until the running tick or login ends;
  // returns true when the window may close now.
  bool RequestClose();
  bool ClosePending() const;

  // Application-wide flag of the game list dialog.
  static bool& GameListChanged();

  void LoadGameList();

  // settings::SettingsForm: the controls as the settings store sees them.
  int PictureNumber() const override;
  void SetPictureNumber(int number) override;
  bool SaveOnExit() const override;
  void SetSaveOnExit(bool ticked) override;
  std::string User() const override;
  void SetUser(const std::string& text) override;
  std::string Message() const override;
  void SetMessage(const std::string& text) override;
  int GameIndex() const override;
  void SelectGame(int index) override;
  int Quality() const override;
  void SetQuality(int position) override;
  int Brightness() const override;
  void SetBrightness(int position) override;
  int WindowHeight() const override;
  void SetWindowHeight(int pixels) override;
  int WindowWidth() const override;
  void SetWindowWidth(int pixels) override;
  std::string Password() const override;
  void SetPassword(const std::string& text) override;
  bool CaptureMode() const override;
  void SetCaptureMode(bool ticked) override;
  bool NoSend() const override;
  void SetNoSend(bool ticked) override;

 private:
  CyclePorts ports_;
  FormState form_;
  crypto::TDCP_blowfish cyp_;
  bool inTick_ = false;
  bool inLogin_ = false;
  bool closePending_ = false;
};

}  // namespace kestrava
