// The main window's controls: each one made with its text and properties,
// the tab order, and the table of where the layout puts them.

#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>

#include "app/form_state.h"
#include "ui/layout.h"
#include "ui/link_label.h"
#include "ui/password_style.h"
#include "ui/preview_box.h"

namespace kestrava {

namespace {

// The layout's client area (status bar included, menu bar not) and the part
// of it above the status bar, where the controls live.
constexpr int kClientWidth = 555;
// The layout's client height includes the status bar, so LayoutControls takes kStatusBarHeight off
// it to get the room the controls were laid out in (399 at the layout's resolution), while
// InitialSize uses all of it.
constexpr int kClientHeight = 418;
// The status bar is fixed to this height, scaled, so the room LayoutControls subtracts for it is
// the room it really takes.
constexpr int kStatusBarHeight = 19;
// Matches the group's placement below: from x 160 its right edge reaches 549 of the 555-wide
// client, and its bottom sits at 355.
constexpr QSize kPictureGroupSize(389, 355);

// Object names are the members' names: tests and tools find controls by them.
template <class W>
W* Named(W* widget, const char* name) {
  // Returns the same pointer, so a new control can be made, named and stored in one expression.
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

// At scale 1.25 this gives 555 * 1.25 + 0.5 = 694 wide and 418 * 1.25 + 0.5 = 523 high, plus the
// menu bar's hinted height, which the layout's client area leaves out.
QSize MainWindow::InitialSize() const {
  return QSize(ui::Scaled(kClientWidth, scale_),
               ui::Scaled(kClientHeight, scale_) + menuBar()->sizeHint().height());
}

// Builds every control, then the placement tables, which hold pointers to the controls and so can
// only be filled after they exist; LayoutControls reads those tables on every resize.
void MainWindow::BuildControls() {
  client_ = Named(new QWidget(this), "client");
  setCentralWidget(client_);
  QWidget* c = client_;

  userNameLabel_ = Named(new QLabel(QStringLiteral("User"), c), "userNameLabel");
  userNameEdit_ = Named(new QLineEdit(c), "userNameEdit");
  passwordLabel_ = Named(new QLabel(QStringLiteral("Password"), c), "passwordLabel");
  passwordEdit_ = Named(new QLineEdit(c), "passwordEdit");
  ui::MaskWithStars(passwordEdit_);
  // Tied to their fields, the labels name them for screen readers.
  userNameLabel_->setBuddy(userNameEdit_);
  passwordLabel_->setBuddy(passwordEdit_);
  loginButton_ = Named(new QPushButton(QStringLiteral("Login"), c), "loginButton");
  signUpLink_ = Named(new LinkLabel(QStringLiteral("Need An Account?"), c), "signUpLink");
  signUpLink_->SetTarget(links_.signUp);

  gameLabel_ = Named(new QLabel(QStringLiteral("Game to put up on Cam"), c), "gameLabel");
  gameSelector_ = Named(new QComboBox(c), "gameSelector");
  // Editable, but with NoInsert a typed name is not added to the list as a new item.
  gameSelector_->setEditable(true);
  gameSelector_->setInsertPolicy(QComboBox::NoInsert);
  saveSettingsBox_ =
      Named(new QCheckBox(QStringLiteral("Save Settings on Exit?"), c), "saveSettingsBox");
  saveSettingsBox_->setChecked(true);
  captureModeBox_ =
      Named(new QCheckBox(QStringLiteral("Screen Capture Mode"), c), "captureModeBox");
  noSendBox_ = Named(new QCheckBox(QStringLiteral("Do not send to web"), c), "noSendBox");
  homePageLink_ = Named(new LinkLabel(links_.webAddress, c), "homePageLink");
  homePageLink_->SetTarget(links_.homePage);

  sponsorHeading_ = Named(new QLabel(QStringLiteral("Help Keep It Free!"), c), "sponsorHeading");
  // Copies the window font, so the heading keeps the window's scaled pixel size and only adds
  // bold.
  QFont bold = font();
  bold.setBold(true);
  sponsorHeading_->setFont(bold);
  sponsorCurrencyLead_ =
      Named(new QLabel(QStringLiteral("Need in game "), c), "sponsorCurrencyLead");
  sponsorCurrencyLink_ =
      Named(new LinkLabel(QStringLiteral("Currency?"), c), "sponsorCurrencyLink");
  sponsorCurrencyLink_->SetTarget(links_.sponsorCurrency);
  sponsorGameLead_ = Named(new QLabel(QStringLiteral("Need a new "), c), "sponsorGameLead");
  sponsorGameLink_ = Named(new LinkLabel(QStringLiteral("Game?"), c), "sponsorGameLink");
  sponsorGameLink_->SetTarget(links_.sponsorGame);
  sponsorCodeLead_ = Named(new QLabel(QStringLiteral("Need a game time"), c), "sponsorCodeLead");
  sponsorCodeLink_ = Named(new LinkLabel(QStringLiteral("Code?"), c), "sponsorCodeLink");
  sponsorCodeLink_->SetTarget(links_.sponsorCode);
  tellAFriendLead_ = Named(new QLabel(QStringLiteral("Become a Star:"), c), "tellAFriendLead");
  tellAFriendLink_ = Named(new LinkLabel(QStringLiteral("Tell a Friend!"), c), "tellAFriendLink");
  tellAFriendLink_->SetTarget(links_.tellAFriend);
  QFont twelve = tellAFriendLink_->font();
  // Scaled like the window font, so this text stays 12 pixels high at the layout's resolution on
  // any screen.
  twelve.setPixelSize(ui::Scaled(12, scale_));
  tellAFriendLink_->setFont(twelve);

  awayLabel_ = Named(new QLabel(QStringLiteral("Away From Game"), c), "awayLabel");
  QFont away = font();
  away.setBold(true);
  away.setPixelSize(ui::Scaled(16, scale_));
  awayLabel_->setFont(away);
  QPalette red = awayLabel_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  awayLabel_->setPalette(red);
  messageLabel_ = Named(new QLabel(QStringLiteral("Message to  send with next pic upload:"), c),
                        "messageLabel");
  messageEdit_ = Named(new QLineEdit(QStringLiteral("None"), c), "messageEdit");
  // The edit stops taking input after 150 characters, so the form's message never grows longer
  // than that.
  messageEdit_->setMaxLength(150);

  pictureGroup_ = Named(new QGroupBox(QStringLiteral("Picture Options"), c), "pictureGroup");
  QWidget* g = pictureGroup_;
  preview_ = Named(new ui::PreviewBox(g), "preview");
  // The box asks the window for its picture through this callback whenever it needs one.
  preview_->SetSource([this] { return PreviewPicture(); });
  qualityCaption_ = Named(new QLabel(QStringLiteral("Quality/Size"), g), "qualityCaption");
  qualityCaption_->setToolTip(QStringLiteral("30 is usually over all best Quality vs Size"));
  qualityLabel_ = Named(new QLabel(g), "qualityLabel");
  brightnessCaption_ = Named(new QLabel(QStringLiteral("Brightness"), g), "brightnessCaption");
  // The brightness caption and slider start disabled; nothing in this method enables them.
  brightnessCaption_->setEnabled(false);
  qualitySlider_ = Named(new QSlider(Qt::Horizontal, g), "qualitySlider");
  qualitySlider_->setRange(kQualityMin, kQualityMax);
  // 30 is the value that both the caption's tooltip and the slider's tooltip name.
  qualitySlider_->setValue(30);
  qualitySlider_->setSingleStep(5);
  qualitySlider_->setPageStep(5);
  qualitySlider_->setTickInterval(5);
  qualitySlider_->setTickPosition(QSlider::TicksBelow);
  qualitySlider_->setToolTip(QStringLiteral("30"));
  brightnessSlider_ = Named(new QSlider(Qt::Horizontal, g), "brightnessSlider");
  brightnessSlider_->setRange(kBrightnessMin, kBrightnessMax);
  brightnessSlider_->setValue(0);
  brightnessSlider_->setSingleStep(1);
  brightnessSlider_->setPageStep(2);
  brightnessSlider_->setTickInterval(25);
  brightnessSlider_->setTickPosition(QSlider::TicksBelow);
  brightnessSlider_->setEnabled(false);

  // Stretch 1 lets the status text take the bar's whole width.
  statusText_ = Named(new ui::StatusText(statusBar()), "statusText");
  statusBar()->addWidget(statusText_, 1);
  statusBar()->setFixedHeight(ui::Scaled(kStatusBarHeight, scale_));

  // Tab order of the layout: the left column, then the picture options.
  setTabOrder(userNameEdit_, passwordEdit_);
  setTabOrder(passwordEdit_, loginButton_);
  setTabOrder(loginButton_, gameSelector_);
  setTabOrder(gameSelector_, saveSettingsBox_);
  setTabOrder(saveSettingsBox_, captureModeBox_);
  setTabOrder(captureModeBox_, noSendBox_);
  setTabOrder(noSendBox_, messageEdit_);
  setTabOrder(messageEdit_, brightnessSlider_);
  setTabOrder(brightnessSlider_, qualitySlider_);

  // Rows with no size (0 x 0) size themselves to their text. The check
  // boxes are a pixel lower than in the layout, where each one's last row
  // lay under the next one's first.
  const unsigned LT = ui::kAnchorLeftTop;
  const unsigned LB = ui::kAnchorLeftBottom;
  const unsigned RB = ui::kAnchorRightBottom;
  // Order matters: Place positions a follower from its lead's geometry as already set, so each
  // lead must come before its link. The lead's text is trimmed and one blank is added, so the
  // trailing blank in "Need in game " is not counted twice.
  clientPlacements_ = {
      {userNameLabel_, QRect(8, 0, 0, 0), LT, true},
      {userNameEdit_, QRect(8, 16, 121, 21), LT, false},
      {passwordLabel_, QRect(8, 40, 0, 0), LT, true},
      {passwordEdit_, QRect(8, 56, 121, 21), LT, false},
      {loginButton_, QRect(32, 80, 65, 17), LT, false},
      {signUpLink_, QRect(24, 104, 0, 0), LT, true},
      {gameLabel_, QRect(8, 123, 0, 0), LT, true},
      {gameSelector_, QRect(8, 139, 149, 21), LT, false},
      {saveSettingsBox_, QRect(8, 168, 145, 16), LT, false},
      {captureModeBox_, QRect(8, 184, 145, 16), LT, false},
      {noSendBox_, QRect(8, 200, 145, 16), LT, false},
      {homePageLink_, QRect(16, 240, 0, 0), LT, true},
      {sponsorHeading_, QRect(8, 272, 0, 0), LB, true},
      {sponsorCurrencyLead_, QRect(8, 288, 0, 0), LB, true},
      {sponsorCurrencyLink_, QRect(80, 288, 0, 0), LB, true, sponsorCurrencyLead_},
      {sponsorGameLead_, QRect(8, 304, 0, 0), LB, true},
      {sponsorGameLink_, QRect(72, 304, 0, 0), LB, true, sponsorGameLead_},
      {sponsorCodeLead_, QRect(8, 320, 0, 0), LB, true},
      {sponsorCodeLink_, QRect(104, 320, 0, 0), LB, true, sponsorCodeLead_},
      {tellAFriendLead_, QRect(8, 336, 0, 0), LB, true},
      {tellAFriendLink_, QRect(88, 336, 0, 0), LB, true, tellAFriendLead_},
      {awayLabel_, QRect(336, 355, 142, 20), LB, false},
      {messageLabel_, QRect(8, 362, 0, 0), LB, true},
      {messageEdit_, QRect(8, 378, 473, 21), LB, false},
      {pictureGroup_, QRect(QPoint(160, 0), kPictureGroupSize), ui::kAnchorAll, false},
  };
  // Positions here are relative to the group. The three captions form a chain (the quality
  // caption, then qualityLabel, then the brightness caption), so they stay in this order. Place
  // adds no blank before a follower whose text already begins with one.
  groupPlacements_ = {
      {preview_, QRect(8, 16, 373, 283), ui::kAnchorAll, false},
      {qualityCaption_, QRect(92, 306, 0, 0), RB, true},
      {qualityLabel_, QRect(156, 306, 0, 0), RB, true, qualityCaption_},
      {brightnessCaption_, QRect(244, 306, 0, 0), RB, true, qualityLabel_},
      {qualitySlider_, QRect(83, 322, 129, 25), RB, false},
      {brightnessSlider_, QRect(228, 322, 129, 25), RB, false},
  };
}

// Growth is the real size minus the scaled laid-out size: at scale 1, a 600 x 420 client against
// 555 x 399 gives 45 x 21.
void MainWindow::LayoutControls() {
  const QSize laidOutClient(ui::Scaled(kClientWidth, scale_),
                            ui::Scaled(kClientHeight - kStatusBarHeight, scale_));
  // This must run first, because it sets the group's geometry and the next call reads the group's
  // new size.
  ui::Place(clientPlacements_, scale_, client_->size() - laidOutClient);
  // The group's laid-out size is scaled the same way Place scales its rectangle: at scale 1.25
  // that is 486 x 444, so a group placed from the unchanged layout gets zero growth.
  ui::Place(groupPlacements_, scale_,
            pictureGroup_->size() - ui::Scaled(QRect(QPoint(), kPictureGroupSize), scale_).size());
}

}  // namespace kestrava
