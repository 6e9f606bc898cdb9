#pragma once

// The preview: shows the last grabbed picture, either scaled to fill the box
// (stretching on, proportions not kept) or at its natural size from the
// top-left corner.
//
// The picture is as large as the game's window and changes with every grab,
// while the box is small: the box keeps no copy of it, only its drawing at
// the box's size, made at the first paint after the picture, the box's size
// or the stretching changed. It reads the picture from its source each time.

#include <QImage>
#include <QWidget>
#include <functional>
#include <optional>

namespace kestrava::ui {

// The format in which a grabbed frame is handed to the box. The frame's
// pixels are blue, green, red and a byte of no meaning in memory. Qt's
// RGBX8888 ignores the fourth byte but names the other three red, green,
// blue: the box takes frames as RGBX8888 images whose red and blue are
// exchanged, scales them without a conversion, and exchanges the two back in
// its small drawing. Not RGB32, the frame's own order: that needs the fourth
// byte to be 255, and Qt scales it down by another method, whose pixels
// differ from those the preview has always shown.
inline constexpr QImage::Format kFramePictureFormat = QImage::Format_RGBX8888;

// `image` as the box takes a frame, for pictures made elsewhere.
QImage ToFramePicture(const QImage& image);

class PreviewBox : public QWidget {
  Q_OBJECT

 public:
  // The picture at its natural size; a null image when there is none;
  // nothing when the picture is gone (its pixels were rewritten since it was
  // shown), in which case the box keeps its last drawing. The image need
  // only live until the box has drawn it.
  using Source = std::function<std::optional<QImage>()>;

  explicit PreviewBox(QWidget* parent = nullptr);

  void SetSource(Source source);
  // The source has a new picture: it is drawn at the next paint.
  void PictureChanged();
  // The source's picture as it looks, or a null image.
  QImage Picture() const;
  // The size of the picture last drawn; empty when there is none.
  QSize PictureSize() const { return pictureSize_; }

  void SetStretch(bool stretch);
  bool Stretch() const { return stretch_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Draw();
  bool DrawingCoversBox() const;

  Source source_;
  QSize pictureSize_;
  // The picture as painted into the box: the box's size when stretched,
  // else the part of the picture the box shows.
  QImage drawing_;
  QSize drawnFor_;
  bool drawPending_ = false;
  bool stretch_ = true;
};

// The picture (a frame picture) as the box shows it at `box` size; see
// PreviewBox.
QImage DrawPreview(const QImage& picture, QSize box, bool stretch, QImage reuse = QImage());

}  // namespace kestrava::ui
