#pragma once

// Fakes of the cycle's ports: they record what the cycle asks of them and
// let a test run code at the moments a real window or service would pump
// events (inside the network calls, inside a message box).

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/form_state.h"
#include "app/ports.h"
#include "capture/grabber.h"
#include "net/service.h"

namespace kestrava::testing {

class FakeView : public View {
 public:
  void Refresh() override { ++refreshes; }
  void StatusChanged(const std::string& text) override { statuses.push_back(text); }
  void SetBusyCursor(bool busy) override { busyCursor = busy; }
  void ShowWarning(const std::string& text) override {
    warnings.push_back(text);
    if (onWarning) onWarning();
  }
  bool AskYesNo(const std::string& text, const std::string& caption) override {
    questions.push_back({text, caption});
    return answerYes;
  }
  void PreviewChanged() override { ++previewChanges; }
  void OpenUrl(const std::string& url) override { openedUrls.push_back(url); }
  void ExitProcess(int code) override { exitCodes.push_back(code); }
  void OpenGameListDialog() override {
    ++dialogsOpened;
    if (onOpenGameListDialog) onOpenGameListDialog();
  }
  void CloseWindow() override {
    ++closeRequests;
    if (onCloseWindow) onCloseWindow();
  }

  struct Question {
    std::string text;
    std::string caption;
  };
  int refreshes = 0;
  std::vector<std::string> statuses;
  bool busyCursor = false;
  std::vector<std::string> warnings;
  std::function<void()> onWarning;
  std::vector<Question> questions;
  bool answerYes = false;
  int previewChanges = 0;
  std::vector<std::string> openedUrls;
  std::vector<int> exitCodes;
  int dialogsOpened = 0;
  // Runs where the real dialog downloads the list, pumping window events.
  std::function<void()> onOpenGameListDialog;
  int closeRequests = 0;
  std::function<void()> onCloseWindow;
};

class FakeTimer : public Timer {
 public:
  void SetEnabled(bool on) override { enabled = on; }
  bool Enabled() const override { return enabled; }
  bool enabled = false;
};

class FakeClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override { return now; }
  void Sleep(std::chrono::milliseconds duration) override { sleeps.push_back(duration); }
  // 7 December 2026, a fixed moment so records can be compared.
  std::chrono::system_clock::time_point now =
      std::chrono::system_clock::time_point{std::chrono::seconds{1796641503}};
  std::vector<std::chrono::milliseconds> sleeps;
};

// Plays the game in front (or not) and returns a small "JPEG", as the real
// grab would, without a word in between; a test that wants the grab's
// progress reports has onGrab give them.
class FakeGrabber : public Grabber {
 public:
  GrabResult GrabGameFrame(const GrabRequest& request, GrabFrames& frames,
                           GrabProgress& progress) override {
    ++grabs;
    requests.push_back(request);
    if (onGrab) onGrab(frames, progress);
    GrabResult result;
    result.inFront = gameInFront;
    if (gameInFront) {
      result.jpeg = jpeg;
      if (request.saveCaptureFile) result.captureFile = captureFile;
    }
    return result;
  }
  void ApplyBrightness(GrabFrames&, int brightness) override {
    brightnessApplied.push_back(brightness);
  }

  bool gameInFront = true;
  std::vector<unsigned char> jpeg{0xFF, 0xD8, 0xFF, 0xD9};
  // Reported as written when a capture file is asked for.
  std::string captureFile;
  std::function<void(GrabFrames&, GrabProgress&)> onGrab;
  int grabs = 0;
  std::vector<GrabRequest> requests;
  std::vector<int> brightnessApplied;
};

class FakeService : public net::Service {
 public:
  struct LoginCall {
    std::string user;
    std::string password;
    std::string version;
  };

  std::string Login(const std::string& user, const std::string& password,
                    const std::string& version) override {
    logins.push_back({user, password, version});
    if (onLogin) onLogin();
    if (!loginReplies.empty()) {
      std::string reply = loginReplies.front();
      loginReplies.pop_front();
      return reply;
    }
    return defaultLoginReply;
  }
  void Disconnect() override { ++disconnects; }
  std::string UploadCapture(const net::UploadRequest& request) override {
    uploads.push_back(request);
    if (onUpload) onUpload(request);
    return uploadReply;
  }
  std::string HomePage() const override { return "http://kestrava.test/"; }

  std::deque<std::string> loginReplies;
  std::string defaultLoginReply = "Y";
  std::string uploadReply = "OK";
  std::function<void()> onLogin;
  // Runs inside the upload with the request as the cycle passed it.
  std::function<void(const net::UploadRequest&)> onUpload;
  std::vector<LoginCall> logins;
  std::vector<net::UploadRequest> uploads;
  int disconnects = 0;
};

}  // namespace kestrava::testing
