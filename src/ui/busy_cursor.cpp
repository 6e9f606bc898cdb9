#include "ui/busy_cursor.h"

namespace kestrava::ui {

void WindowBusyCursor::Show() {
  if (shown_) return;
  shown_ = true;
  ownCursors_.clear();
  for (QWidget* control : window_->findChildren<QWidget*>()) {
    // Owned windows are someone else's: a message box must never show it.
    if (control->window() != window_ || !control->testAttribute(Qt::WA_SetCursor)) continue;
    ownCursors_.emplace_back(control, control->cursor());
    control->setCursor(Qt::WaitCursor);
  }
  window_->setCursor(Qt::WaitCursor);
}

void WindowBusyCursor::Hide() {
  if (!shown_) return;
  shown_ = false;
  window_->unsetCursor();
  for (auto& [control, cursor] : ownCursors_) {
    if (control) control->setCursor(cursor);
  }
  ownCursors_.clear();
}

}  // namespace kestrava::ui
