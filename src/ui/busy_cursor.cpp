#include "ui/busy_cursor.h"

#include <QChildEvent>
#include <QEvent>
#include <algorithm>

namespace kestrava::ui {

void WindowBusyCursor::Show() {
  if (shown_) return;
  shown_ = true;
  if (!watching_) {
    watching_ = true;
    Watch(window_);
  }
  std::erase_if(ownPointers_, [](const OwnPointer& own) { return own.control.isNull(); });
  for (OwnPointer& own : ownPointers_) Cover(own);
  SetPointer(window_, Qt::WaitCursor);
}

void WindowBusyCursor::Hide() {
  if (!shown_) return;
  shown_ = false;
  settingPointer_ = true;
  window_->unsetCursor();
  settingPointer_ = false;
  for (OwnPointer& own : ownPointers_) {
    if (!own.covered) continue;
    own.covered = false;
    if (own.control) SetPointer(own.control, own.cursor);
  }
}

void WindowBusyCursor::Watch(QWidget* widget) {
  // Installing twice keeps one filter.
  widget->installEventFilter(this);
  if (widget != window_ && widget->testAttribute(Qt::WA_SetCursor) &&
      Find(widget) == ownPointers_.end()) {
    PointerChanged(widget);
  }
  for (QObject* child : widget->children()) {
    if (child->isWidgetType()) Watch(static_cast<QWidget*>(child));
  }
}

bool WindowBusyCursor::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildPolished: {
      // A widget is made with its parent, before it sets any pointer of its
      // own; one moved here may have one already.
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (child->isWidgetType()) Watch(static_cast<QWidget*>(child));
      break;
    }
    case QEvent::CursorChange:
      if (!settingPointer_ && watched != window_) {
        PointerChanged(static_cast<QWidget*>(watched));
      }
      break;
    default:
      break;
  }
  return false;
}

void WindowBusyCursor::PointerChanged(QWidget* control) {
  auto own = Find(control);
  if (!control->testAttribute(Qt::WA_SetCursor)) {
    // Without a pointer of its own the control shows the window's.
    if (own != ownPointers_.end()) ownPointers_.erase(own);
    return;
  }
  if (own == ownPointers_.end()) {
    ownPointers_.push_back({control, QCursor(), false});
    own = std::prev(ownPointers_.end());
  }
  // A new pointer set under the hourglass is the one to give back.
  own->cursor = control->cursor();
  own->covered = false;
  Cover(*own);
}

std::vector<WindowBusyCursor::OwnPointer>::iterator WindowBusyCursor::Find(const QWidget* control) {
  return std::find_if(ownPointers_.begin(), ownPointers_.end(),
                      [control](const OwnPointer& own) { return own.control == control; });
}

void WindowBusyCursor::Cover(OwnPointer& own) {
  // The windows this one owns are someone else's: a message box must never
  // show the hourglass.
  if (!shown_ || own.covered || own.control->window() != window_) return;
  own.covered = true;
  SetPointer(own.control, Qt::WaitCursor);
}

void WindowBusyCursor::SetPointer(QWidget* control, const QCursor& cursor) {
  settingPointer_ = true;
  control->setCursor(cursor);
  settingPointer_ = false;
}

}  // namespace kestrava::ui
