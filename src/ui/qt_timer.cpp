/*
 * A QTimer calls the given callback at each timeout.
 */
#include "ui/qt_timer.h"

namespace kestrava::ui {

QtTimer::QtTimer(int intervalMs, std::function<void()> onTimer) {
  timer_.setInterval(intervalMs);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(onTimer));
}

void QtTimer::SetEnabled(bool enabled) {
  // Only an inactive timer is started, so a running countdown is not restarted.
  if (enabled && !timer_.isActive()) timer_.start();
  if (!enabled) timer_.stop();
}

}  // namespace kestrava::ui
