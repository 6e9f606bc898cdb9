#pragma once

// The status bar's text: one line, drawn pixel for pixel as a label in the
// status bar draws it, at a fraction of the cost. The cycle changes the
// status several times a tick, and each change must show at once, in the
// middle of a long call. A label lays its text out again at every change
// and paint, has the status bar lay itself out and paint again afterwards,
// and lets the window and the status bar paint under it first. This panel
// fills its own background, keeps its size whatever the text, and keeps the
// laid-out lines of the last few texts, which the ticks show again and again.
// A screen reader reads the text as it reads a label's. The text is plain:
// one that looks like markup shows as it is, where a label would format it.

#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

namespace kestrava::ui {

class StatusText : public QWidget {
  Q_OBJECT

 public:
  explicit StatusText(QWidget* parent = nullptr);
  ~StatusText() override;

  const QString& Text() const { return text_; }
  // Shows `text` from the next paint on.
  void SetText(const QString& text);
  // Shows `text` on the screen before returning; nothing to do when the
  // panel already shows it.
  void ShowNow(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Line;
  // Takes `text` for the one to show; false when it is already.
  bool Take(const QString& text);
  // The panel paints its whole background when that is opaque, so that
  // nothing under it needs painting.
  void FollowBackground();
  // The text laid out as one line in `font`, or null when a label would draw
  // it otherwise than as one plain left-to-right line.
  const Line* PlainLine(const QString& text, const QFont& font);

  QString text_;
  // The text on the screen is text_: painted since it was set.
  bool painted_ = false;
  // The most recently drawn first.
  std::vector<std::unique_ptr<Line>> recentLines_;
};

}  // namespace kestrava::ui
