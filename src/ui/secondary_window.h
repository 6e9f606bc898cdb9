#pragma once

// The one way the main window opens its secondary windows (game list, FAQ,
// About): the window that the reference names is closed, a new instance is
// created and stored there, and shown without being modal. `create` may
// give nothing when the window is no longer wanted; nothing is shown then.

#include <QPointer>
#include <QWidget>

namespace kestrava::ui {

template <class Window, class Create>
Window* OpenSecondary(QPointer<Window>& reference, Create&& create) {
  // Closing only hides; the hidden instance is released once control is
  // back in the event loop, so nothing that is still running on it is cut.
  auto retire = [](Window* window) {
    if (window == nullptr) return;
    window->close();
    window->deleteLater();
  };
  retire(reference.data());
  reference.clear();
  Window* created = create();
  if (created == nullptr) return nullptr;
  // Creating may wait on the network while window events run, so another
  // opening may have stored its own instance meanwhile: keep one visible.
  if (reference && reference.data() != created) retire(reference.data());
  reference = created;
  created->show();
  created->raise();
  created->activateWindow();
  return created;
}

}  // namespace kestrava::ui
