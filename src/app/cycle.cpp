#include "app/cycle.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "app/cycle_internal.h"
#include "settings/registry.h"
#include "settings/settings_error.h"
#include "settings/settings_store.h"
#include "settings/version.h"
#include "text/caption.h"
#include "text/locale_text.h"
#include "text/text_file.h"

namespace kestrava {

using namespace std::chrono_literals;

std::string VersionText() {
  return text::DecimalText(settings::kVersion);
}

std::string BaseCaption() {
  return "Kestrava V " + VersionText();
}

BroadcastCycle::BroadcastCycle(CyclePorts ports) : ports_(ports) {
  form_.view = &ports_.view;
}

void BroadcastCycle::OnGameListChanged() {
  gameListChanged_ = true;
}

void BroadcastCycle::Dispatch(const std::function<void()>& handler) {
  // After the upgrade exit the process is gone; a view whose ExitProcess
  // returns must not see the cycle carry on.
  if (exited_) return;
  try {
    handler();
  } catch (const cycle_detail::ProcessEnded&) {
    return;
  } catch (const std::exception& error) {
    HandleException(error);
  } catch (...) {
    HandleException(std::runtime_error("Unknown error"));
  }
  ports_.view.Refresh();
}

void BroadcastCycle::HandleException(const std::exception& error) {
  if (exited_) return;
  const bool outerHook = std::exchange(inExceptionHook_, true);
  try {
    RunExceptionHook(error);
  } catch (const std::exception& inner) {
    // The hook is the last stop for errors; nothing may escape it into the
    // event loop.
    std::cerr << "Kestrava: the error handler failed: " << inner.what() << '\n';
  }
  inExceptionHook_ = outerHook;
}

namespace {

// A settings file the user can mend is shown as it is: which file, which
// line, what is wrong there. Anything else is put down to the connection.
std::string WarningText(const std::exception& error) {
  if (const auto* fileError = dynamic_cast<const settings::SettingsFileError*>(&error)) {
    return fileError->UserText();
  }
  return "Error in Authentication\n\rPlease check network connection";
}

}  // namespace

std::string BroadcastCycle::ErrorLogPath() const {
  // Start-up can fail before it learns the start-up directory; the current
  // directory is then the same place.
  if (form_.startDir.empty()) return "error.log";
  return form_.startDir + "/error.log";
}

void BroadcastCycle::RunExceptionHook(const std::exception& error) {
  const std::string record = std::string(error.what()) + "\n\r" + form_.status + "\n\r" +
                             text::DateTimeText(ports_.clock.Now()) + "\n\r";
  try {
    text::AppendTextLine(record, ErrorLogPath());
  } catch (const std::exception& logError) {
    // A log that cannot be written must not stop the cycle from restarting;
    // the record still reaches whoever watches the terminal.
    std::cerr << "Kestrava: cannot write " << ErrorLogPath() << ": " << logError.what() << '\n'
              << record << '\n';
  }
  form_.SetStatus("There has been an error, logging and trying to correct..");
  if (!form_.cycleIdle) ports_.clock.Sleep(1000ms);

  form_.awayVisible = true;
  form_.inGame = false;
  form_.captureStream.reset();

  form_.SetStatus("There has been an error, Trying to restart capture..");
  ports_.timer.SetEnabled(true);

  if (!form_.loggedIn && !form_.noSend) {
    form_.SetStatus("Error in Authentication");
    ports_.view.Refresh();
    ports_.view.ShowWarning(WarningText(error));
    form_.caption = BaseCaption();
    form_.loginEnabled = true;
    form_.userNameEnabled = true;
    form_.passwordEnabled = true;
    ports_.timer.SetEnabled(false);
  }
  ports_.view.Refresh();
}

bool BroadcastCycle::Busy() const {
  return inTick_ || inLogin_;
}

bool BroadcastCycle::ClosePending() const {
  return closePending_;
}

bool BroadcastCycle::Closed() const {
  return closed_ || exited_;
}

bool BroadcastCycle::RequestClose() {
  if (Closed()) return true;
  if (Busy()) {
    closePending_ = true;
    return false;
  }
  return true;
}

void BroadcastCycle::FinishPendingClose() {
  if (!closePending_ || Busy() || Closed()) return;
  closePending_ = false;
  OnClose();
  ports_.view.CloseWindow();
}

void BroadcastCycle::OnCreate() {
  // Until start-up reads them, the window knows none of the stored values.
  unreadSettings_ = settings::RestoredValueNames();
  Dispatch([this] { StartUp(); });
  shownAfterStartUp_ = SettingsToStore();
}

void BroadcastCycle::StartUp() {
  // The game list and the settings come from one reading of the file,
  // which may be large.
  const auto reading = ports_.registry.HoldReading();
  gameListChanged_ = false;
  // Every handler runs through Dispatch, which is the exception hook's
  // activation.
  form_.cycleIdle = true;
  form_.captionText = text::BuildCaptionText();
  form_.gameIds.clear();
  LoadGameList();
  form_.pictureNumber = 1;
  form_.loggedIn = false;
  form_.startDir = std::filesystem::current_path().string();
  form_.SetStatus("Please Login");
  form_.qualityLabel = " = " + std::to_string(form_.quality);
  RestoreSettings();
  OptionRule();
  form_.caption = BaseCaption();
  form_.frames.grab.emplace();
  form_.frames.fill = Rgb{255, 255, 255};
  form_.frames.show.emplace();
  // With only "Add/Remove games" this selects nothing, which is the point:
  // the dialog must not open by itself.
  if (form_.gameItems.size() == 1) SelectGame(1);
}

void BroadcastCycle::LoadGameList() {
  form_.gameItems.clear();
  form_.gameIds.clear();
  form_.gameIndex = -1;
  settings::LoadGameList(ports_.registry, cipher_, form_.gameItems, form_.gameIds);
}

void BroadcastCycle::OnWindowActivated() {
  Dispatch([this] {
    if (!form_.preview) {
      form_.preview.emplace();
      ports_.view.PreviewChanged();
    }
    // Taken before the reload: a reload that fails reports its error once.
    // Closing that warning activates the window again, and a flag still set
    // would reload, fail and warn again, without end.
    if (std::exchange(gameListChanged_, false)) LoadGameList();
  });
}

void BroadcastCycle::OnClose() {
  if (Closed()) return;
  if (Busy()) {
    closePending_ = true;
    return;
  }
  closed_ = true;
  closePending_ = false;
  Dispatch([this] { CloseSequence(); });
  // When writing the settings failed, the exception hook re-armed the timer;
  // nothing may tick in a closed window.
  ports_.timer.SetEnabled(false);
}

void BroadcastCycle::CloseSequence() {
  ports_.timer.SetEnabled(false);
  form_.frames.grab.reset();
  form_.frames.show.reset();
  form_.captureStream.reset();
  form_.SetStatus("Cleaning up before close");
  ports_.clock.Sleep(1000ms);
  form_.awayVisible = true;
  form_.inGame = false;
  settings::WriteSettings(ports_.registry, cipher_, SettingsToStore(),
                          {unreadSettings_, shownAfterStartUp_});
}

void BroadcastCycle::OnExitChosen() {
  Dispatch([this] {
    ports_.timer.SetEnabled(false);
    ports_.view.CloseWindow();
  });
}

}  // namespace kestrava
