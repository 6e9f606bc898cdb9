#include "ui/password_style.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleFactory>

namespace kestrava::ui {

int PasswordStarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
  if (hint == SH_LineEdit_PasswordCharacter) return '*';
  if (hint == SH_LineEdit_PasswordMaskDelay) return 0;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void MaskWithStars(QLineEdit* edit) {
  // A proxy of its own, built on a fresh copy of the application's style,
  // so the application's style object is neither shared nor taken over.
  QStyle* base = QStyleFactory::create(QApplication::style()->name());
  auto* style = base != nullptr ? new PasswordStarStyle(base) : new PasswordStarStyle();
  style->setParent(edit);
  edit->setStyle(style);
  edit->setEchoMode(QLineEdit::Password);
}

}  // namespace kestrava::ui
