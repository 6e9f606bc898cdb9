#include "ui/layout.h"

#include <algorithm>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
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

void Place(const std::vector<Placement>& placements, double scale, const QSize& growth) {
  for (const Placement& p : placements) {
    QRect r = Anchored(Scaled(p.laidOut, scale), p.anchors, growth);
    // This font may draw a text wider than the layout's font did: a text
    // control is never narrower than its text.
    if (p.sizeToText) {
      r.setSize(p.widget->sizeHint());
    } else if (qobject_cast<QLabel*>(p.widget) != nullptr) {
      r.setWidth(std::max(r.width(), p.widget->sizeHint().width()));
    }
    if (auto* lead = qobject_cast<QLabel*>(p.after)) {
      // One blank after the leading text, whether or not the text ends in
      // one, when it would otherwise run into this control.
      const QFontMetrics metrics(lead->font());
      const auto* follower = qobject_cast<QLabel*>(p.widget);
      const bool ownBlank = follower != nullptr && follower->text().startsWith(QLatin1Char(' '));
      const int blank = ownBlank ? 0 : metrics.horizontalAdvance(QLatin1Char(' '));
      const int end =
          std::max(lead->x() + lead->width(),
                   lead->x() + metrics.horizontalAdvance(lead->text().trimmed()) + blank);
      r.moveLeft(std::max(r.left(), end));
    }
    p.widget->setGeometry(r);
  }
}

QFont WindowFont(int pixelSize, double scale) {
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
