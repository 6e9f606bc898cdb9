#pragma once

// Texts cross between the cycle and the Qt widgets as UTF-8 bytes, the
// user's code page here; neither direction loses a byte of valid UTF-8.

#include <QString>
#include <string>

namespace kestrava::ui {

inline QString ToQt(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

inline std::string FromQt(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace kestrava::ui
