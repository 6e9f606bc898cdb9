#pragma once

// The hourglass over one window and every control in it, and nowhere else:
// the message boxes, menus and other windows that the window owns keep
// their own pointers. A control that sets a pointer of its own (an edit's
// text beam, a link's hand) would hide the window's, so it takes the
// hourglass too for as long as it shows, and gets its own pointer back.

#include <QCursor>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

namespace kestrava::ui {

class WindowBusyCursor {
 public:
  explicit WindowBusyCursor(QWidget* window) : window_(window) {}

  void Show();
  void Hide();
  bool Shown() const { return shown_; }

 private:
  QWidget* window_;
  // The controls that had a pointer of their own, with that pointer.
  std::vector<std::pair<QPointer<QWidget>, QCursor>> ownCursors_;
  bool shown_ = false;
};

}  // namespace kestrava::ui
