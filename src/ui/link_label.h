#pragma once

// A text label that opens its target address, or its own caption when the
// target is empty, when it is clicked. It shows the usual link colours:
// blue until visited, navy after, red while the button is held on it.

#include <QColor>
#include <QLabel>
#include <QString>

#include "ui/url_opener.h"

namespace kestrava {

class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(const QString& caption, QWidget* parent = nullptr);

  // What a click opens; when empty, the caption is opened instead.
  QString Target() const { return target_; }
  void SetTarget(const QString& target) { target_ = target; }

  QColor UnvisitedColor() const { return unvisitedColor_; }
  QColor VisitedColor() const { return visitedColor_; }
  QColor ActivatedColor() const { return activatedColor_; }
  void SetUnvisitedColor(const QColor& color);
  void SetVisitedColor(const QColor& color);
  void SetActivatedColor(const QColor& color) { activatedColor_ = color; }

  // Setting the text colour while not pressed makes it the colour of the
  // label's current state (visited or not), so it sticks.
  void SetFontColor(const QColor& color);
  QColor TextColor() const;

  bool Pressed() const { return pressed_; }
  bool Visited() const { return visited_; }

  void SetOpener(ui::UrlOpener opener) { opener_ = std::move(opener); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool Inside(const QPoint& at) const;
  void ShowColor(const QColor& color);
  QColor RestingColor() const { return visited_ ? visitedColor_ : unvisitedColor_; }

  QString target_;
  QColor unvisitedColor_{Qt::blue};
  QColor visitedColor_{0, 0, 128};
  QColor activatedColor_{Qt::red};
  bool pressed_ = false;
  bool visited_ = false;
  ui::UrlOpener opener_ = ui::OpenWithDesktop;
};

}  // namespace kestrava
