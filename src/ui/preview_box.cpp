#include "ui/preview_box.h"

#include <QPainter>

namespace kestrava::ui {

PreviewBox::PreviewBox(QWidget* parent) : QWidget(parent) {}

void PreviewBox::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
}

void PreviewBox::SetStretch(bool stretch) {
  if (stretch == stretch_) return;
  stretch_ = stretch;
  update();
}

void PreviewBox::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  if (stretch_) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), picture_);
  } else {
    painter.drawImage(QPoint(0, 0), picture_);
  }
}

}  // namespace kestrava::ui
