#pragma once

// The broadcast cycle: start-up, option rule, login, tick, activation hook,
// exception hook and close of the main window, over FormState and the ports.

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/form_state.h"
#include "app/ports.h"
#include "capture/grabber.h"
#include "crypto/blowfish.h"
#include "net/service.h"
#include "settings/stored_settings.h"

namespace kestrava {

namespace settings {
class Registry;
}

// The status line while the game list dialog downloads the list.
inline constexpr const char* kDownloadingGameListStatus = "Downloading the game list";

// The program's version in the locale's decimal notation.
std::string VersionText();
std::string BaseCaption();  // "Kestrava V " + version text

// A user name or password as the service gets it: every blank removed.
std::string CredentialForm(const std::string& text);

// The game identifier the selector stands for: entry gameIndex of gameIds, or
// the empty text when the last item ("Add/Remove games") is chosen. Throws
// std::runtime_error "List index out of bounds (%d)" for an index that is
// not an entry of gameIds, such as -1 when nothing is selected.
std::string ChooseGameIdentifier(const FormState& form);

struct CyclePorts {
  View& view;
  Timer& timer;
  Clock& clock;
  Grabber& grabber;
  net::Service& service;
  settings::Registry& registry;
};

class BroadcastCycle {
 public:
  explicit BroadcastCycle(CyclePorts ports);

  FormState& Form() { return form_; }
  const FormState& Form() const { return form_; }

  // Event handlers, named after the control and the event. Each one runs
  // through Dispatch, so an exception reaches the exception hook.
  void OnCreate();
  void OnWindowActivated();  // bound to activation
  void OnClose();
  void OnOptionToggled();  // bound to all three check boxes
  void OnLoginClicked();
  void OnTimer();
  void OnBrightnessChanged();
  void OnQualityChanged();
  void OnGameChanged();
  void OnExitChosen();

  // Runs an event handler; any exception that escapes it goes to the
  // exception hook. The view is refreshed afterwards.
  void Dispatch(const std::function<void()>& handler);
  // The one exception hook; also for errors of windows the main window
  // opens. Never throws: when "error.log" cannot be written, the record goes
  // to the standard error stream and the hook carries on.
  void HandleException(const std::exception& error);

  // True while a tick or a login runs (network calls pump window events, so
  // handlers can arrive in the middle of one). A tick or a login that
  // arrives meanwhile is not started.
  bool Busy() const;
  // Closing while busy is deferred until the running tick or login ends;
  // returns true when the window may close now.
  //
  // The window's close event asks RequestClose first: on true it runs
  // OnClose and closes; on false it ignores the event, and when the running
  // tick or login ends the cycle runs OnClose itself and calls
  // View::CloseWindow, whose close event then finds RequestClose true and
  // OnClose already done. OnClose runs its sequence once only.
  bool RequestClose();
  bool ClosePending() const;
  // OnClose has run (or the process was ended by the upgrade exit): no
  // tick or login starts any more.
  bool Closed() const;

  // The game list dialog saved a new list; the next activation of the
  // window loads it into the selector.
  void OnGameListChanged();
  // A saved list waits for the next activation.
  bool GameListChanged() const { return gameListChanged_; }

  void LoadGameList();

  // Restored settings, set as the controls take values set from code: a
  // check box that changes runs the option rule, a slider position is
  // clamped and a change runs its change handler, the window keeps its
  // minimum size, a game index outside the list selects none, a picture
  // number outside the upload cycle starts it over. Fields are applied in
  // their order; an empty one leaves its control alone. Throws what the
  // handlers throw, the later fields then unapplied. For a change made by
  // the user the window stores the new value in Form() and calls the
  // control's handler above.
  void ApplySettings(const settings::StoredSettings& values);

 private:
  // The handlers' bodies. They throw; the public handlers run them through
  // Dispatch, and ApplySettings calls them directly so that an error while
  // restoring the settings ends the start-up.
  void StartUp();
  void CloseSequence();
  void OptionRule();
  void Login();
  void Tick();
  // The tick's grab: chooses the game, has the grabber look for it and shows
  // what comes of it.
  void GrabGame();
  void BrightnessChanged();
  void QualityChanged();
  // Offers the upgrade and ends the process; throws so that whatever ran it
  // stops, for a view whose ExitProcess returns.
  [[noreturn]] void UpgradeRequiredExit();
  void RunExceptionHook(const std::exception& error);
  void RestoreSettings();
  // What close keeps of the window.
  settings::StoredSettings SettingsToStore() const;
  void SelectGame(int index);
  void FinishPendingClose();
  // The hourglass over the main window. A login inside a tick, or a tick
  // while the game list downloads, holds it too; it goes when the last
  // holder lets go.
  void HoldBusyCursor(bool hold);
  std::string ErrorLogPath() const;

  CyclePorts ports_;
  FormState form_;
  crypto::Blowfish cipher_;
  // The stored values start-up did not read, and the window's values when
  // it ended: close leaves the unread ones as the file holds them unless
  // the user changed their controls, so that a start-up that stopped early
  // never costs the user what was stored.
  std::vector<std::string> unreadSettings_;
  settings::StoredSettings shownAfterStartUp_;
  bool inTick_ = false;
  bool inLogin_ = false;
  bool closePending_ = false;
  bool closed_ = false;
  bool exited_ = false;
  bool gameListChanged_ = false;
  // The game list dialog downloads the list, opened by OnGameChanged.
  bool downloadingGameList_ = false;
  // The exception hook runs; its warning may be waiting for the user.
  bool inExceptionHook_ = false;
  int busyHolders_ = 0;
};

}  // namespace kestrava
