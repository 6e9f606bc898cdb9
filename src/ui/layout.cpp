#include "ui/layout.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kestrava::ui {

QRect Anchored(const QRect& laidOut, unsigned anchors, const QSize& growth) {
  QRect r = laidOut;
  const bool left = (anchors & kAnchorLeft) != 0;
  const bool right = (anchors & kAnchorRight) != 0;
  const bool top = (anchors & kAnchorTop) != 0;
  const bool bottom = (anchors & kAnchorBottom) != 0;
  if (left && right) {
    r.setWidth(std::max(0, laidOut.width() + growth.width()));
  } else if (right) {
    r.moveLeft(laidOut.left() + growth.width());
  }
  if (top && bottom) {
    r.setHeight(std::max(0, laidOut.height() + growth.height()));
  } else if (bottom) {
    r.moveTop(laidOut.top() + growth.height());
  }
  return r;
}

bool PreviewStretches(const QSize& picture, const QSize& preview) {
  if (picture.height() >= preview.height()) return true;
  if (picture.width() >= preview.width()) return true;
  return picture.height() == 0;
}

double LayoutScale(const QWidget* widget, double layoutDpi) {
  const QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr || layoutDpi <= 0) return 1.0;
  const double dpi = screen->logicalDotsPerInchY();
  return dpi > 0 ? dpi / layoutDpi : 1.0;
}

QRect Scaled(const QRect& r, double scale) {
  return QRect(Scaled(r.left(), scale), Scaled(r.top(), scale), Scaled(r.width(), scale),
               Scaled(r.height(), scale));
}

}  // namespace kestrava::ui

namespace kestrava::ui {

QFont FormFont(int pixelSize, double scale) {
  QFont f(QStringLiteral("Sans Serif"));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(std::max(1, Scaled(pixelSize, scale)));
  // The layouts were drawn for a narrower face than the usual Linux
  // sans-serif (DejaVu Sans draws the same text about a tenth wider); a
  // slight condensing keeps the texts within the room the layout gives them.
  f.setStretch(90);
  return f;
}

}  // namespace kestrava::ui
