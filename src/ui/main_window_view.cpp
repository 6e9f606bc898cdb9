// The main window as the cycle's View: Refresh shows the cycle's FormState
// in the controls, and the other methods show what the cycle asks for at
// once (status, cursor, message boxes, preview, the game list dialog).

#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "app/cycle.h"
#include "ui/game_list_dialog.h"
#include "ui/preview_box.h"
#include "ui/qt_text.h"
#include "ui/secondary_window.h"

namespace kestrava {

namespace {

// Message texts separate their lines with LF CR; a Qt label shows the LF as
// the line break and would show the CR as a stray glyph.
QString MessageText(const std::string& text) {
  QString shown = ui::ToQt(text);
  shown.remove(QLatin1Char('\r'));
  return shown;
}

// The FAQ, About and game list windows stay on top of other windows. A
// message box that did not would open under them, and as it blocks every
// window of the program, the program would look frozen.
void ShowAboveEverything(QMessageBox& box) {
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// The first `length` UTF-16 units of `text`, without half a character at the
// end.
QString CutToLength(QString text, int length) {
  if (text.size() <= length) return text;
  text.truncate(length);
  if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
  return text;
}

// Setting the text an edit already holds would move its cursor to the end.
void SetTextKeepingCursor(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

}  // namespace

void MainWindow::Refresh() {
  if (cycle_ == nullptr) return;
  FormState& f = cycle_->Form();
  refreshing_ = true;
  // Showing a value is not a user's change: no control reports it back.
  const QSignalBlocker userName(userNameEdit_), password(passwordEdit_), message(messageEdit_),
      game(gameSelector_), quality(qualitySlider_), brightness(brightnessSlider_),
      saveSettings(saveSettingsBox_), captureMode(captureModeBox_), noSend(noSendBox_);

  setWindowTitle(ui::ToQt(f.caption));
  SetTextKeepingCursor(userNameEdit_, ui::ToQt(f.userName));
  userNameEdit_->setEnabled(f.userNameEnabled);
  SetTextKeepingCursor(passwordEdit_, ui::ToQt(f.password));
  passwordEdit_->setEnabled(f.passwordEnabled);
  // The message edit holds at most its maximum length. A longer message (a
  // stored one edited by hand) is cut in the form as on the screen, so that
  // the upload sends what the window shows, and the edit, holding the form's
  // text, is not set again at every refresh.
  QString messageText = ui::ToQt(f.message);
  if (messageText.size() > messageEdit_->maxLength()) {
    messageText = CutToLength(messageText, messageEdit_->maxLength());
    f.message = ui::FromQt(messageText);
  }
  SetTextKeepingCursor(messageEdit_, messageText);
  loginButton_->setEnabled(f.loginEnabled);
  saveSettingsBox_->setChecked(f.saveSettingsChecked);
  captureModeBox_->setChecked(f.captureModeChecked);
  noSendBox_->setChecked(f.noSendChecked);

  ShowGameSelector(f);

  qualitySlider_->setValue(f.quality);
  qualitySlider_->setToolTip(ui::ToQt(f.qualityHint));
  qualityLabel_->setText(ui::ToQt(f.qualityLabel));
  brightnessSlider_->setValue(f.brightness);
  brightnessSlider_->setEnabled(f.brightnessEnabled);
  brightnessSlider_->setToolTip(ui::ToQt(f.brightnessHint));
  brightnessCaption_->setEnabled(f.brightnessEnabled);
  awayLabel_->setVisible(f.awayVisible);
  statusText_->SetText(ui::ToQt(f.status));
  preview_->SetStretch(f.previewStretch);
  refreshing_ = false;

  ApplyWindowSize();
  // Texts may have changed their width; labels size themselves to them.
  LayoutControls();
}

void MainWindow::ShowGameSelector(const FormState& f) {
  // The program uses only the selection, but what the user typed into the
  // edit part while nothing is selected is the user's: only a new selection
  // replaces it, not a refresh, nor new items while nothing stays selected.
  QLineEdit* typing = gameSelector_->lineEdit();
  const bool noneBefore = gameSelector_->currentIndex() < 0;
  const QString typed = typing->text();
  const int typedCursor = typing->cursorPosition();

  QStringList items;
  for (const std::string& item : f.gameItems) items << ui::ToQt(item);
  QStringList shown;
  for (int i = 0; i < gameSelector_->count(); ++i) shown << gameSelector_->itemText(i);
  if (items != shown) {
    gameSelector_->clear();
    gameSelector_->addItems(items);
  }
  // Selecting none also empties the edit part.
  const int index = f.gameIndex >= 0 && f.gameIndex < gameSelector_->count() ? f.gameIndex : -1;
  if (gameSelector_->currentIndex() != index) gameSelector_->setCurrentIndex(index);
  if (index < 0 && noneBefore && typing->text() != typed) {
    typing->setText(typed);
    typing->setCursorPosition(typedCursor);
  }
}

void MainWindow::ApplyWindowSize() {
  FormState& f = cycle_->Form();
  const QSize wanted = QSize(f.windowWidth, f.windowHeight).expandedTo(minimumSize());
  if (wanted != QSize(f.windowWidth, f.windowHeight)) {
    f.windowWidth = wanted.width();
    f.windowHeight = wanted.height();
  }
  if (wanted != size()) resize(wanted);
}

void MainWindow::StatusChanged(const std::string& text) {
  // The status must show at once, also in the middle of a long call.
  statusText_->ShowNow(ui::ToQt(text));
}

void MainWindow::SetBusyCursor(bool busy) {
  // Over this window only: the boxes and windows it opens meanwhile are
  // waiting for the user, not for the program.
  if (busy) {
    busyCursor_.Show();
  } else {
    busyCursor_.Hide();
  }
}

void MainWindow::ShowWarning(const std::string& text) {
  // The user has asked to close while a network call ran; the call was given
  // up for that, and the error it leaves (already in error.log) must not hold
  // the close back behind a box.
  if (cycle_ != nullptr && (cycle_->ClosePending() || cycle_->Closed())) return;
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), MessageText(text),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("Warning"));
  ShowAboveEverything(box);
  box.exec();
}

bool MainWindow::AskYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, ui::ToQt(caption), MessageText(text),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("Question"));
  ShowAboveEverything(box);
  return box.exec() == QMessageBox::Yes;
}

void MainWindow::PreviewChanged() {
  preview_->PictureChanged();
}

std::optional<QImage> MainWindow::PreviewPicture() const {
  if (cycle_ == nullptr || !cycle_->Form().preview) return QImage();
  const FormState& form = cycle_->Form();
  Bitmap scratch;
  const Bitmap* pixels = ShownPixels(form.frames, *form.preview, scratch);
  if (pixels == nullptr) return std::nullopt;
  if (pixels->Empty()) return QImage();
  if (pixels != &scratch) {
    // Read in place: the box draws it before anything can change it.
    return QImage(pixels->Pixels().data(), pixels->Width(), pixels->Height(),
                  qsizetype(pixels->Stride()), ui::kFramePictureFormat);
  }
  // Made for this drawing only (the slider moved since the grab): the image
  // takes the pixels over and frees them with itself.
  auto* owned = new Bitmap(std::move(scratch));
  return QImage(
      owned->Pixels().data(), owned->Width(), owned->Height(), qsizetype(owned->Stride()),
      ui::kFramePictureFormat, [](void* bitmap) { delete static_cast<Bitmap*>(bitmap); }, owned);
}

void MainWindow::OpenUrl(const std::string& url) {
  if (opener_) opener_(ui::ToQt(url));
}

void MainWindow::ExitProcess(int code) {
  if (exitProcess_) exitProcess_(code);
}

void MainWindow::OpenGameListDialog() {
  if (!gameListFactory_) return;
  ui::OpenSecondary(gameListDialog_, [this]() -> GameListDialog* {
    GameListDialog* dialog = gameListFactory_(this);
    // The download lets window events run; the main window may have closed
    // meanwhile, and then the dialog has nobody left to serve.
    if (cycle_ != nullptr && cycle_->Closed()) {
      delete dialog;
      return nullptr;
    }
    return dialog;
  });
}

void MainWindow::CloseWindow() {
  close();
}

}  // namespace kestrava
