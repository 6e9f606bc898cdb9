#pragma once

// The password box shows every character as "*", whatever mask the desktop
// style would pick, and never shows the last typed character in clear.

#include <QProxyStyle>

class QLineEdit;

namespace kestrava::ui {

class PasswordStarStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
};

// Puts the box in password mode with the "*" mask.
void MaskWithStars(QLineEdit* edit);

}  // namespace kestrava::ui
