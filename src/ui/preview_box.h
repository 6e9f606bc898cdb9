#pragma once

// The preview: shows the last grabbed picture, either scaled to fill the box
// (stretching on, proportions not kept) or at its natural size from the
// top-left corner.

#include <QImage>
#include <QWidget>

namespace kestrava::ui {

class PreviewBox : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewBox(QWidget* parent = nullptr);

  void SetPicture(QImage picture);
  const QImage& Picture() const { return picture_; }
  void SetStretch(bool stretch);
  bool Stretch() const { return stretch_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage picture_;
  bool stretch_ = true;
};

}  // namespace kestrava::ui
