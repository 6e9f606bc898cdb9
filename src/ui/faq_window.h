#pragma once

// The FAQ window: questions and answers about using the program, with a
// "Close" button. It changes nothing; closing only hides it.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace kestrava {

class FaqWindow : public QDialog {
  Q_OBJECT

 public:
  explicit FaqWindow(QWidget* owner);

  QPlainTextEdit* Memo1() const { return memo1_; }
  QPushButton* CloseButton() const { return button1_; }

  void OnCloseClicked();

  static QString FaqText();

 private:
  QPlainTextEdit* memo1_;
  QPushButton* button1_;
};

}  // namespace kestrava
