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

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  // The far edges count as inside, as they did for the original control.
  const bool outside = at.x() < 0 || at.y() < 0 || at.x() > width() || at.y() > height();
  if (outside) {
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
