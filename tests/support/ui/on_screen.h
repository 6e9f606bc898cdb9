#pragma once

// What a widget shows, read back from the X server's screen, so that tests
// compare what reached the screen and not what a widget believes it drew.

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

namespace kestrava::testsupport {

inline QImage OnScreen(const QWidget* widget) {
  const QPoint at = widget->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, at.x(), at.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace kestrava::testsupport
