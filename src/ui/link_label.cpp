#include "ui/link_label.h"

#include <QMouseEvent>

namespace kestrava {

LinkLabel::LinkLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  ShowColor(unvisitedColor_);
}

void LinkLabel::SetUnvisitedColor(const QColor& color) {
  unvisitedColor_ = color;
  if (!pressed_) ShowColor(RestingColor());
}

void LinkLabel::SetVisitedColor(const QColor& color) {
  visitedColor_ = color;
  if (!pressed_) ShowColor(RestingColor());
}

void LinkLabel::SetFontColor(const QColor& color) {
  if (!pressed_) {
    if (visited_) {
      visitedColor_ = color;
    } else {
      unvisitedColor_ = color;
    }
  }
  ShowColor(color);
}

QColor LinkLabel::TextColor() const {
  return palette().color(QPalette::WindowText);
}

void LinkLabel::ShowColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, color);
  setPalette(p);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  ShowColor(activatedColor_);
}

bool LinkLabel::Inside(const QPoint& at) const {
  // The far edges count as inside.
  return at.x() >= 0 && at.y() >= 0 && at.x() <= width() && at.y() <= height();
}

void LinkLabel::mouseMoveEvent(QMouseEvent* event) {
  QLabel::mouseMoveEvent(event);
  // While the button is held the label keeps the pointer to itself, and Qt
  // reports no leaving or entering until the release: the moves tell when
  // the pointer goes off the label and comes back.
  if (!pressed_) return;
  const QColor color = Inside(event->position().toPoint()) ? activatedColor_ : RestingColor();
  if (TextColor() != color) ShowColor(color);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!Inside(event->position().toPoint())) {
    ShowColor(RestingColor());
  } else if (pressed_) {
    visited_ = true;
    ShowColor(visitedColor_);
    if (opener_) opener_(target_.isEmpty() ? text() : target_);
  }
  pressed_ = false;
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (pressed_) ShowColor(activatedColor_);
}

void LinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  ShowColor(RestingColor());
}

}  // namespace kestrava
