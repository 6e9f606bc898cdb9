#pragma once

// The network calls' event pump on the Qt event loop: one step dispatches
// the events that are waiting, so the windows stay alive while a call waits;
// once the main window is closing, the waiting call is told to give up.

#include <functional>

#include "net/event_pump.h"

namespace kestrava::ui {

class QtEventPump : public net::EventPump {
 public:
  // `closing` tells whether the main window is closing. The pump is made
  // before the HTTP clients that hold it and the cycle after them, so it
  // learns how to ask once the cycle exists.
  void SetClosing(std::function<bool()> closing) { closing_ = std::move(closing); }

  void Step() override;
  bool Aborted() const override { return closing_ && closing_(); }

 private:
  std::function<bool()> closing_;
};

}  // namespace kestrava::ui
