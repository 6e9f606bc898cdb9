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

  QPlainTextEdit* TextView() const { return textView_; }
  QPushButton* CloseButton() const { return closeButton_; }

  void OnCloseClicked();

  static QString FaqText();

 private:
  QPlainTextEdit* textView_;  // shows FaqText()
  QPushButton* closeButton_;
};

}  // namespace kestrava
