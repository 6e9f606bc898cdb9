// What the user does in the main window's controls reaches the cycle: the
// typed texts, ticks, selection and slider positions go into its FormState,
// then the cycle's handler of that control runs.

#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include "app/cycle.h"
#include "ui/qt_text.h"

namespace kestrava {

void MainWindow::ConnectControls() {
  auto edit = [this](QLineEdit* control, std::string FormState::*field) {
    connect(control, &QLineEdit::textEdited, this, [this, field](const QString& text) {
      if (cycle_ != nullptr) cycle_->Form().*field = ui::FromQt(text);
    });
  };
  edit(userNameEdit_, &FormState::userName);
  edit(passwordEdit_, &FormState::password);
  edit(messageEdit_, &FormState::message);
  connect(loginButton_, &QPushButton::clicked, this, [this] {
    if (cycle_ != nullptr) cycle_->OnLoginClicked();
  });
  // Enter in either credential field logs in, as the button would when it
  // can be clicked.
  for (QLineEdit* field : {userNameEdit_, passwordEdit_}) {
    connect(field, &QLineEdit::returnPressed, this, [this] {
      if (loginButton_->isEnabled()) loginButton_->click();
    });
  }
  // All three boxes run the one option rule, which looks at all of them.
  auto option = [this](QCheckBox* box, bool FormState::*field) {
    connect(box, &QCheckBox::clicked, this, [this, field](bool ticked) {
      if (cycle_ == nullptr) return;
      cycle_->Form().*field = ticked;
      cycle_->OnOptionToggled();
    });
  };
  option(saveSettingsBox_, &FormState::saveSettingsChecked);
  option(captureModeBox_, &FormState::captureModeChecked);
  option(noSendBox_, &FormState::noSendChecked);
  // activated: chosen by the user, also when it is the item already shown,
  // so picking "Add/Remove games" again opens the dialog again.
  connect(gameSelector_, &QComboBox::activated, this, [this](int index) {
    if (cycle_ == nullptr) return;
    cycle_->Form().gameIndex = index;
    cycle_->OnGameChanged();
  });
  connect(qualitySlider_, &QSlider::valueChanged, this, [this](int v) { UserChangedQuality(v); });
  connect(brightnessSlider_, &QSlider::valueChanged, this,
          [this](int v) { UserChangedBrightness(v); });
}

// Only a position that differs from the cycle's is the user's: the cycle's
// own changes reach the sliders through Refresh.
void MainWindow::UserChangedQuality(int position) {
  if (cycle_ == nullptr || refreshing_ || cycle_->Form().quality == position) return;
  cycle_->Form().quality = position;
  cycle_->OnQualityChanged();
}

void MainWindow::UserChangedBrightness(int position) {
  if (cycle_ == nullptr || refreshing_ || cycle_->Form().brightness == position) return;
  cycle_->Form().brightness = position;
  cycle_->OnBrightnessChanged();
}

}  // namespace kestrava
