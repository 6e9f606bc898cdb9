/*
 * Each pump step dispatches the Qt events already waiting, then returns.
 */
#include "ui/qt_event_pump.h"

#include <QCoreApplication>

namespace kestrava::ui {

void QtEventPump::Step() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace kestrava::ui
