#pragma once

// The hourglass over one window and every control in it, and nowhere else:
// the message boxes, menus and other windows that the window owns keep
// their own pointers. A control that sets a pointer of its own (an edit's
// text beam, a link's hand) would hide the window's, so it takes the
// hourglass too for as long as it shows, and gets its own pointer back.
//
// The hourglass comes and goes at every tick, so it does not look through
// every widget each time. From the first time it shows, it watches the
// window's widgets instead: the widgets made later, and every change of a
// pointer, keep a short list of the controls with a pointer of their own.

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace kestrava::ui {

class WindowBusyCursor : public QObject {
 public:
  explicit WindowBusyCursor(QWidget* window) : window_(window) {}

  void Show();
  void Hide();
  bool Shown() const { return shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct OwnPointer {
    QPointer<QWidget> control;
    // The control's own pointer, given back when the hourglass goes.
    QCursor cursor;
    // The control shows the hourglass.
    bool covered = false;
  };

  // Watches `widget` and every widget below it.
  void Watch(QWidget* widget);
  // `control` has set or dropped a pointer of its own.
  void PointerChanged(QWidget* control);
  std::vector<OwnPointer>::iterator Find(const QWidget* control);
  void Cover(OwnPointer& own);
  // Sets a pointer that the watch must not take for the control's own.
  void SetPointer(QWidget* control, const QCursor& cursor);

  QWidget* window_;
  bool watching_ = false;
  bool shown_ = false;
  bool settingPointer_ = false;
  // The watched controls with a pointer of their own, those in the windows
  // that this one owns too: only those in this window take the hourglass,
  // but a control can move from one window to another.
  std::vector<OwnPointer> ownPointers_;
};

}  // namespace kestrava::ui
