// Login, the account check and the timed tick: the parts of the cycle that
// talk to the service.

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/cycle.h"
#include "app/cycle_internal.h"

namespace kestrava {

std::string CredentialForm(const std::string& text) {
  std::string result = text;
  result.erase(std::remove(result.begin(), result.end(), ' '), result.end());
  return result;
}

void BroadcastCycle::OnLoginClicked() {
  if (Busy() || Closed()) return;
  {
    cycle_detail::ScopedFlag running(inLogin_);
    Dispatch([this] { Login(); });
  }
  FinishPendingClose();
}

void BroadcastCycle::Login() {
  View& view = ports_.view;
  form_.loginEnabled = false;
  form_.userNameEnabled = false;
  form_.passwordEnabled = false;
  HoldBusyCursor(true);
  ports_.timer.SetEnabled(false);
  // Only the account check runs while the game is in front.
  form_.SetStatus(form_.inGame ? "Checking Kestrava account status" : "Logging in");
  const std::string user = CredentialForm(form_.userName);
  const std::string password = CredentialForm(form_.password);
  view.Refresh();

  std::string reply;
  try {
    reply = ports_.service.Login(user, password, VersionText());
    if (reply == "U") UpgradeRequiredExit();
  } catch (const cycle_detail::ProcessEnded&) {
    throw;
  } catch (...) {
    // The connection and the cursor are this operation's; give them back
    // before the error goes on to the exception hook.
    try {
      ports_.service.Disconnect();
    } catch (...) {
      // The error that brought us here is the one worth reporting.
    }
    HoldBusyCursor(false);
    throw;
  }

  form_.loggedIn = reply == "Y";
  if (form_.loggedIn) {
    form_.caption = BaseCaption() + " Logged In ";
    form_.SetStatus("User has authenticated -- Preparing to capture in 30 seconds");
    ports_.timer.SetEnabled(true);
  } else {
    form_.SetStatus("Please re-login -- failed authenticated");
    view.Refresh();
    view.ShowWarning("Failed Authentication\n\rPlease check user name and password");
    form_.caption = BaseCaption();
    form_.loginEnabled = true;
    form_.userNameEnabled = true;
    form_.passwordEnabled = true;
    ports_.timer.SetEnabled(false);
  }
  ports_.service.Disconnect();
  HoldBusyCursor(false);
}

void BroadcastCycle::UpgradeRequiredExit() {
  View& view = ports_.view;
  if (view.AskYesNo("To continue to broadcasting you must upgrade.  Would like to upgrade now?",
                    "Upgrade Notice")) {
    view.OpenUrl(ports_.service.HomePage());
  }
  exited_ = true;
  view.ExitProcess(0);
  throw cycle_detail::ProcessEnded{};
}

void BroadcastCycle::HoldBusyCursor(bool hold) {
  if (hold) {
    if (busyHolders_++ == 0) ports_.view.SetBusyCursor(true);
  } else if (busyHolders_ > 0 && --busyHolders_ == 0) {
    ports_.view.SetBusyCursor(false);
  }
}

void BroadcastCycle::OnTimer() {
  // The exception hook re-arms the timer before its warning and, when it
  // shows one, turns it off again once the user has answered: a tick in
  // between would only fail on what failed before and stack a second
  // warning on the first.
  if (Busy() || Closed() || inExceptionHook_) return;
  {
    cycle_detail::ScopedFlag running(inTick_);
    Dispatch([this] { Tick(); });
    // An error ends the tick before its last step. The exception hook has
    // used CycleIdle to know it came from a tick; now the tick is over, and
    // a later error outside one must not wait, nor the hourglass stay.
    if (!exited_ && !form_.cycleIdle) {
      form_.cycleIdle = true;
      HoldBusyCursor(false);
    }
  }
  FinishPendingClose();
}

void BroadcastCycle::Tick() {
  View& view = ports_.view;
  ports_.timer.SetEnabled(false);
  // The upload of the previous tick may still hold the old stream; it keeps
  // its own reference, so replacing ours frees nothing under it.
  form_.captureStream = std::make_shared<std::vector<unsigned char>>();
  HoldBusyCursor(true);
  form_.cycleIdle = false;

  GrabGame();

  if (!form_.noSend && form_.loggedIn && form_.inGame) {
    form_.SetStatus("Sending data to Kestrava");
    form_.SetStatus("Uploading Capture");
    if (form_.gameIndex < 0 || form_.gameIndex >= static_cast<int>(form_.gameItems.size())) {
      throw std::runtime_error("No game is selected");
    }
    net::UploadRequest request;
    request.user = CredentialForm(form_.userName);
    request.password = CredentialForm(form_.password);
    request.pictureNumber = form_.pictureNumber;
    request.message = form_.message;
    request.gameName = form_.gameItems[static_cast<std::size_t>(form_.gameIndex)];
    request.version = VersionText();
    if (form_.captureStream) {
      request.jpeg = form_.captureStream;
    } else {
      request.jpeg = std::make_shared<const std::vector<std::uint8_t>>();
    }
    view.Refresh();
    const std::string reply = ports_.service.UploadCapture(request);
    if (reply == "U") UpgradeRequiredExit();
    form_.SetStatus("Waiting for next pic");
    ++form_.pictureNumber;
    if (form_.pictureNumber > cycle_detail::kPicturesPerCheck) {
      form_.pictureNumber = 1;
      Login();
    }
  }

  if (!form_.inGame) {
    form_.awayVisible = true;
    form_.SetStatus("Away from game. Capture stopped");
  }
  form_.inGame = false;
  form_.cycleIdle = true;
  ports_.timer.SetEnabled(true);
  HoldBusyCursor(false);
}

}  // namespace kestrava
