#pragma once

// The cycle timer on a QTimer. Turning it on when it already runs keeps the
// running count, as the cycle expects of its timer.

#include <QTimer>
#include <functional>

#include "app/ports.h"

namespace kestrava::ui {

class QtTimer : public Timer {
 public:
  QtTimer(int intervalMs, std::function<void()> onTimer);

  void SetEnabled(bool enabled) override;
  bool Enabled() const override { return timer_.isActive(); }
  int Interval() const { return timer_.interval(); }

 private:
  QTimer timer_;
};

}  // namespace kestrava::ui
