#pragma once

// What reading and writing the settings needs from the main window. The
// setters behave like the controls: a restored slider position is clamped
// and fires its change handler, a restored check box fires the option rule.

#include <string>

namespace kestrava::settings {

class SettingsForm {
 public:
  virtual ~SettingsForm() = default;

  virtual int PictureNumber() const = 0;
  virtual void SetPictureNumber(int number) = 0;

  virtual bool SaveOnExit() const = 0;  // "Save Settings on Exit?"
  virtual void SetSaveOnExit(bool ticked) = 0;
  virtual std::string User() const = 0;  // user name box
  virtual void SetUser(const std::string& text) = 0;
  virtual std::string Message() const = 0;  // message box
  virtual void SetMessage(const std::string& text) = 0;
  virtual int GameIndex() const = 0;       // game selector, -1 when none
  virtual void SelectGame(int index) = 0;  // outside the list: none selected
  virtual int Quality() const = 0;         // quality slider
  virtual void SetQuality(int position) = 0;
  virtual int Brightness() const = 0;  // brightness slider
  virtual void SetBrightness(int position) = 0;
  virtual int WindowHeight() const = 0;
  virtual void SetWindowHeight(int pixels) = 0;
  virtual int WindowWidth() const = 0;
  virtual void SetWindowWidth(int pixels) = 0;
  virtual std::string Password() const = 0;  // password box
  virtual void SetPassword(const std::string& text) = 0;
  virtual bool CaptureMode() const = 0;  // "Screen Capture Mode"
  virtual void SetCaptureMode(bool ticked) = 0;
  virtual bool NoSend() const = 0;  // "Do not send to web"
  virtual void SetNoSend(bool ticked) = 0;
};

}  // namespace kestrava::settings
