#include "ui/preview_box.h"

#include <QPainter>
#include <utility>

namespace kestrava::ui {

QImage ToFramePicture(const QImage& image) {
  return image.convertToFormat(kFramePictureFormat).rgbSwapped();
}

namespace {

// A frame picture as it looks.
QImage Unswapped(const QImage& picture) {
  return picture.rgbSwapped().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

QImage DrawPreview(const QImage& picture, QSize box, bool stretch, QImage reuse) {
  if (picture.isNull() || box.isEmpty()) return QImage();
  if (!stretch) {
    // Drawn 1:1 from the top-left corner: the box shows this much of it.
    return Unswapped(picture.copy(QRect(QPoint(0, 0), box).intersected(picture.rect())));
  }
  // Painted as the window's own surface would be painted: the same format
  // (32 bits a pixel, no alpha), the same smooth scaling, so that copying
  // the drawing into the window gives the very pixels of painting the
  // picture there.
  QImage drawing = reuse.size() == box && reuse.format() == QImage::Format_RGB32
                       ? std::move(reuse)
                       : QImage(box, QImage::Format_RGB32);
  {
    QPainter painter(&drawing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Qt hands a paint of more than about a hundred rows to its worker
    // threads. For a drawing this small their wake-up costs more than the
    // work: painted in strips of fewer rows, it stays on this thread. Each
    // strip clips the same scaled paint, so the pixels are those of one.
    constexpr int kStripRows = 64;
    for (int top = 0; top < box.height(); top += kStripRows) {
      painter.setClipRect(QRect(0, top, box.width(), kStripRows));
      painter.drawImage(drawing.rect(), picture);
    }
  }
  // Red and blue back in their places, in the drawing's own memory.
  return std::move(drawing).rgbSwapped();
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
  // At its natural size the next picture may be smaller than the box.
  if (!stretch_) setAttribute(Qt::WA_OpaquePaintEvent, false);
  update();
}

QImage PreviewBox::Picture() const {
  if (!source_) return QImage();
  const QImage picture = source_().value_or(QImage());
  return picture.isNull() ? picture : Unswapped(picture);
}

void PreviewBox::SetStretch(bool stretch) {
  if (stretch == stretch_) return;
  stretch_ = stretch;
  drawPending_ = true;
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  update();
}

void PreviewBox::resizeEvent(QResizeEvent*) {
  if (drawnFor_ != size()) drawPending_ = true;
  // A picture at its natural size may not reach the new edges.
  if (!stretch_) setAttribute(Qt::WA_OpaquePaintEvent, false);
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

bool PreviewBox::DrawingCoversBox() const {
  if (drawing_.isNull()) return false;
  // Stretched, the drawing is painted over the whole box; otherwise as it is.
  return stretch_ || (drawing_.width() >= width() && drawing_.height() >= height());
}

void PreviewBox::paintEvent(QPaintEvent*) {
  if (drawPending_) Draw();
  // A box whose drawing covers it is opaque: the window then does not paint
  // what lies under it first, at every grab. The changes that can uncover
  // part of the box take that back before they ask for a paint; only a
  // picture that turns into none is found out here, too late for this
  // paint: the window paints under the box at the next one.
  const bool covers = DrawingCoversBox();
  if (testAttribute(Qt::WA_OpaquePaintEvent) && !covers) update();
  setAttribute(Qt::WA_OpaquePaintEvent, covers);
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
