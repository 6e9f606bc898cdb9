#pragma once

// What the widget tests share: fakes of the cycle's ports below the window,
// and a helper that answers the next modal message box the way a user would,
// recording what it showed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/form_state.h"
#include "app/ports.h"
#include "capture/grabber.h"
#include "net/service.h"

namespace kestrava::uitest {

class FakeClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    return std::chrono::system_clock::time_point{std::chrono::seconds{1796641503}};
  }
  void Sleep(std::chrono::milliseconds duration) override { sleeps.push_back(duration); }
  std::vector<std::chrono::milliseconds> sleeps;
};

// The game is in front when `inGame`; then the grab reports its steps and a
// small picture reaches the preview, as the real grab would leave it.
class FakeGrabber : public Grabber {
 public:
  GrabResult GrabGameFrame(const GrabRequest&, GrabFrames& frames,
                           GrabProgress& progress) override {
    if (duringGrab) duringGrab();
    GrabResult result;
    result.inFront = inGame;
    if (!inGame) return result;
    progress.CopyStarting();
    ++frames.grabNumber;
    frames.grab.emplace(pictureWidth, pictureHeight, Rgb{200, 10, 10});
    frames.showBrightness = 0;
    progress.FrameAdjusted();
    progress.PictureEncoded(CurrentShownFrame(frames));
    result.jpeg.assign(3, 0xff);
    return result;
  }
  void ApplyBrightness(GrabFrames&, int) override { ++brightnessPasses; }

  bool inGame = false;
  std::function<void()> duringGrab;
  int pictureWidth = 40;
  int pictureHeight = 30;
  int brightnessPasses = 0;
};

class FakeService : public net::Service {
 public:
  std::string Login(const std::string& user, const std::string& password,
                    const std::string& version) override {
    logins.push_back({user, password, version});
    if (duringLogin) duringLogin();
    return loginReply;
  }
  void Disconnect() override {}
  std::string UploadCapture(const net::UploadRequest& request) override {
    uploads.push_back(request.pictureNumber);
    messages.push_back(request.message);
    return uploadReply;
  }
  std::string HomePage() const override { return "http://service.test/"; }

  struct LoginCall {
    std::string user, password, version;
  };
  std::string loginReply = "Y";
  std::string uploadReply = "OK";
  std::function<void()> duringLogin;
  std::vector<LoginCall> logins;
  std::vector<int> uploads;
  std::vector<std::string> messages;  // of each upload
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a modal message box showed before it was answered.
struct ShownBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::WindowFlags flags;
  // The pointer over the box: its own, and whether one was set for the
  // whole application, which would show over the box too.
  Qt::CursorShape cursor = Qt::ArrowCursor;
  bool applicationCursor = false;
};

// Answers every modal message box that opens while it lives with `answer`,
// as a user clicking that button would, and keeps what each one showed.
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                       box->windowFlags(), box->cursor().shape(),
                       QApplication::overrideCursor() != nullptr});
      QAbstractButton* button = box->button(answer_);
      if (button != nullptr) {
        button->click();
      } else {
        box->reject();
      }
    });
    timer_.start();
  }
  std::vector<ShownBox> shown;

 private:
  QMessageBox::StandardButton answer_;
  QTimer timer_;
};

}  // namespace kestrava::uitest
