#pragma once

// What the broadcast cycle asks of the window, the timer and the clock. The
// Qt window and the real clock implement these; tests use fakes. The grab
// and the service are asked through the interfaces beside their
// implementations (capture/grabber.h, net/service.h).

#include <chrono>
#include <string>

namespace kestrava {

// The main window. The cycle keeps the controls' values in FormState and
// tells the view when to show them again.
class View {
 public:
  virtual ~View() = default;
  // Some control of FormState changed; show the new values.
  virtual void Refresh() = 0;
  // The status line changed. Called for every status text, in order, so the
  // text is visible at once even inside a long network call.
  virtual void StatusChanged(const std::string& text) = 0;
  // The hourglass over the main window only: the message boxes and the
  // other windows wait for the user, not for the program.
  virtual void SetBusyCursor(bool busy) = 0;
  // Message box with the caption "Warning", a warning icon and an OK button.
  virtual void ShowWarning(const std::string& text) = 0;
  // Message box with Yes and No buttons and no icon; true for Yes.
  virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
  // FormState::preview got a new picture.
  virtual void PreviewChanged() = 0;
  // Opens an address through the desktop's default handler; failures are
  // not reported.
  virtual void OpenUrl(const std::string& url) = 0;
  // Ends the process at once with this exit code, without the close
  // sequence. A fake may return; the caller then stops what it was doing.
  virtual void ExitProcess(int code) = 0;
  // Opens the game list dialog with the opening pattern.
  virtual void OpenGameListDialog() = 0;
  // Closes the main window as the title-bar close box would: the window
  // asks BroadcastCycle::RequestClose and, when allowed, runs OnClose.
  virtual void CloseWindow() = 0;
};

// The cycle timer: 30000 ms, fires OnTimer.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() const = 0;
  // Blocking wait.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

}  // namespace kestrava
