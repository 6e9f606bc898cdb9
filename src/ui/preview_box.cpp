#include "ui/preview_box.h"

#include <QPainter>
#include <utility>

namespace kestrava::ui {

QImage DrawPreview(const QImage& picture, QSize box, bool stretch, QImage reuse) {
  if (picture.isNull() || box.isEmpty()) return QImage();
  if (!stretch) {
    // Drawn 1:1 from the top-left corner: the box shows this much of it.
    return picture.copy(QRect(QPoint(0, 0), box).intersected(picture.rect()))
        .convertToFormat(QImage::Format_RGB32);
  }
  // Painted as the window's own surface would be painted: the same format
  // (32 bits a pixel, no alpha), the same smooth scaling, so that copying
  // the drawing into the window gives the very pixels of painting the
  // picture there.
  QImage drawing = reuse.size() == box && reuse.format() == QImage::Format_RGB32
                       ? std::move(reuse)
                       : QImage(box, QImage::Format_RGB32);
  QPainter painter(&drawing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(drawing.rect(), picture);
  return drawing;
}

PreviewBox::PreviewBox(QWidget* parent) : QWidget(parent) {}

void PreviewBox::SetSource(Source source) {
  source_ = std::move(source);
  PictureChanged();
}

void PreviewBox::PictureChanged() {
  // Drawn when the box is next painted: never while the window is
  // minimised, however many grabs come meanwhile.
  drawPending_ = true;
  update();
}

QImage PreviewBox::Picture() const {
  if (!source_) return QImage();
  return source_().value_or(QImage());
}

void PreviewBox::SetStretch(bool stretch) {
  if (stretch == stretch_) return;
  stretch_ = stretch;
  drawPending_ = true;
  update();
}

void PreviewBox::resizeEvent(QResizeEvent*) {
  if (drawnFor_ != size()) drawPending_ = true;
}

void PreviewBox::Draw() {
  drawPending_ = false;
  const std::optional<QImage> picture = source_ ? source_() : std::optional<QImage>(QImage());
  // Gone: the last drawing stays, scaled to the box when it must be.
  if (!picture) return;
  pictureSize_ = picture->size();
  // The last drawing's memory serves again when the box keeps its size.
  QImage reuse = std::exchange(drawing_, QImage());
  drawing_ = DrawPreview(*picture, size(), stretch_, std::move(reuse));
  drawnFor_ = size();
}

void PreviewBox::paintEvent(QPaintEvent*) {
  if (drawPending_) Draw();
  if (drawing_.isNull()) return;
  QPainter painter(this);
  if (stretch_ && drawnFor_ != size()) {
    // A picture that is gone, in a box that changed size since.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), drawing_);
  } else {
    painter.drawImage(QPoint(0, 0), drawing_);
  }
}

}  // namespace kestrava::ui
