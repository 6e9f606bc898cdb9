#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/cycle.h"
#include "ui/about_window.h"
#include "ui/faq_window.h"
#include "ui/game_list_dialog.h"
#include "ui/layout.h"
#include "ui/link_label.h"
#include "ui/password_style.h"
#include "ui/preview_box.h"
#include "ui/secondary_window.h"

namespace kestrava {

namespace {

// The layout's client area (status bar included, menu bar not) and the part
// of it above the status bar, where the controls live.
constexpr int kClientWidth = 555;
constexpr int kClientHeight = 418;
constexpr int kStatusBarHeight = 19;
constexpr QSize kGroupBox1Size(389, 355);

QString Q(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}
std::string S(const QString& text) {
  return text.toUtf8().toStdString();
}

// Message texts separate their lines with LF CR; a Qt label shows the LF as
// the line break and would show the CR as a stray glyph.
QString MessageText(const std::string& text) {
  QString shown = Q(text);
  shown.remove(QLatin1Char('\r'));
  return shown;
}

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

void SetTextKeepingCursor(QLineEdit* edit, const QString& text) {
  if (edit->text() != text) edit->setText(text);
}

}  // namespace

MainWindow::MainWindow(ui::ServiceLinks links, int timerIntervalMs)
    : links_(std::move(links)),
      timer_(timerIntervalMs,
             [this] {
               if (cycle_ != nullptr) cycle_->OnTimer();
             }),
      exitProcess_([](int code) {
        // The upgrade exit ends the program on the spot: no close sequence,
        // so the settings of this run are not written.
        std::fflush(nullptr);
        std::_Exit(code);
      }) {
  scale_ = ui::LayoutScale(this, 96);
  setFont(ui::FormFont(11, scale_));
  BuildControls();
  BuildMenu();
  setMinimumSize(ui::Scaled(kMinWindowWidth, scale_), ui::Scaled(kMinWindowHeight, scale_));
  resize(InitialSize());
  LayoutControls();
  // Timer1 runs from creation; the start-up's option rule decides from then.
  timer_.SetEnabled(true);
}

MainWindow::~MainWindow() {
  timer_.SetEnabled(false);
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

QSize MainWindow::InitialSize() const {
  return QSize(ui::Scaled(kClientWidth, scale_),
               ui::Scaled(kClientHeight, scale_) + menuBar()->sizeHint().height());
}

void MainWindow::BuildControls() {
  client_ = Named(new QWidget(this), "client");
  setCentralWidget(client_);
  QWidget* c = client_;

  label2_ = Named(new QLabel(QStringLiteral("User"), c), "Label2");
  edit1_ = Named(new QLineEdit(c), "Edit1");
  label9_ = Named(new QLabel(QStringLiteral("Password"), c), "Label9");
  edit3_ = Named(new QLineEdit(c), "Edit3");
  ui::MaskWithStars(edit3_);
  button1_ = Named(new QPushButton(QStringLiteral("Login"), c), "Button1");
  proUrlLabel5_ = Named(new LinkLabel(QStringLiteral("Need An Account?"), c), "ProUrlLabel5");
  proUrlLabel5_->SetURL(links_.signUp);
  label5_ = Named(new QLabel(QStringLiteral("Game to put up on Cam"), c), "Label5");
  gl_ = Named(new QComboBox(c), "GL");
  gl_->setEditable(true);
  gl_->setInsertPolicy(QComboBox::NoInsert);
  checkBox1_ = Named(new QCheckBox(QStringLiteral("Save Settings on Exit?"), c), "CheckBox1");
  checkBox1_->setChecked(true);
  checkBox2_ = Named(new QCheckBox(QStringLiteral("Screen Capture Mode"), c), "CheckBox2");
  checkBox3_ = Named(new QCheckBox(QStringLiteral("Do not send to web"), c), "CheckBox3");
  proUrlLabel6_ = Named(new LinkLabel(links_.webAddress, c), "ProUrlLabel6");
  proUrlLabel6_->SetURL(links_.homePage);

  label12_ = Named(new QLabel(QStringLiteral("Help Keep It Free!"), c), "Label12");
  QFont bold = font();
  bold.setBold(true);
  label12_->setFont(bold);
  label10_ = Named(new QLabel(QStringLiteral("Need in game "), c), "Label10");
  proUrlLabel2_ = Named(new LinkLabel(QStringLiteral("Currency?"), c), "ProUrlLabel2");
  proUrlLabel2_->SetURL(links_.sponsorCurrency);
  label11_ = Named(new QLabel(QStringLiteral("Need a new "), c), "Label11");
  proUrlLabel3_ = Named(new LinkLabel(QStringLiteral("Game?"), c), "ProUrlLabel3");
  proUrlLabel3_->SetURL(links_.sponsorGame);
  proLabel1_ = Named(new QLabel(QStringLiteral("Need a game time"), c), "ProLabel1");
  proUrlLabel4_ = Named(new LinkLabel(QStringLiteral("Code?"), c), "ProUrlLabel4");
  proUrlLabel4_->SetURL(links_.sponsorCode);
  label8_ = Named(new QLabel(QStringLiteral("Become a Star:"), c), "Label8");
  proUrlLabel1_ = Named(new LinkLabel(QStringLiteral("Tell a Friend!"), c), "ProUrlLabel1");
  proUrlLabel1_->SetURL(links_.tellAFriend);
  QFont twelve = proUrlLabel1_->font();
  twelve.setPixelSize(ui::Scaled(12, scale_));
  proUrlLabel1_->setFont(twelve);
  label1_ = Named(new QLabel(QStringLiteral("Away From Game"), c), "Label1");
  QFont away = font();
  away.setBold(true);
  away.setPixelSize(ui::Scaled(16, scale_));
  label1_->setFont(away);
  QPalette red = label1_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  label1_->setPalette(red);
  label6_ =
      Named(new QLabel(QStringLiteral("Message to  send with next pic upload:"), c), "Label6");
  edit2_ = Named(new QLineEdit(QStringLiteral("None"), c), "Edit2");
  edit2_->setMaxLength(150);

  groupBox1_ = Named(new QGroupBox(QStringLiteral("Picture Options"), c), "GroupBox1");
  QWidget* g = groupBox1_;
  image3_ = Named(new ui::PreviewBox(g), "Image3");
  label4_ = Named(new QLabel(QStringLiteral("Quality/Size"), g), "Label4");
  label4_->setToolTip(QStringLiteral("30 is usually over all best Quality vs Size"));
  label7_ = Named(new QLabel(g), "Label7");
  label3_ = Named(new QLabel(QStringLiteral("Brightness"), g), "Label3");
  label3_->setEnabled(false);
  trackBar2_ = Named(new QSlider(Qt::Horizontal, g), "TrackBar2");
  trackBar2_->setRange(kQualityMin, kQualityMax);
  trackBar2_->setValue(30);
  trackBar2_->setSingleStep(5);
  trackBar2_->setPageStep(5);
  trackBar2_->setTickInterval(5);
  trackBar2_->setTickPosition(QSlider::TicksBelow);
  trackBar2_->setToolTip(QStringLiteral("30"));
  trackBar_ = Named(new QSlider(Qt::Horizontal, g), "TrackBar");
  trackBar_->setRange(kBrightnessMin, kBrightnessMax);
  trackBar_->setValue(0);
  trackBar_->setSingleStep(1);
  trackBar_->setPageStep(2);
  trackBar_->setTickInterval(25);
  trackBar_->setTickPosition(QSlider::TicksBelow);
  trackBar_->setEnabled(false);

  sb_ = Named(new QLabel(statusBar()), "SB");
  statusBar()->addWidget(sb_, 1);
  statusBar()->setFixedHeight(ui::Scaled(kStatusBarHeight, scale_));

  // Tab order of the layout: the left column, then the picture options.
  setTabOrder(edit1_, edit3_);
  setTabOrder(edit3_, button1_);
  setTabOrder(button1_, gl_);
  setTabOrder(gl_, checkBox1_);
  setTabOrder(checkBox1_, checkBox2_);
  setTabOrder(checkBox2_, checkBox3_);
  setTabOrder(checkBox3_, edit2_);
  setTabOrder(edit2_, trackBar_);
  setTabOrder(trackBar_, trackBar2_);

  const unsigned LT = ui::kAnchorLeftTop;
  const unsigned LB = ui::kAnchorLeftBottom;
  const unsigned RB = ui::kAnchorRightBottom;
  // The check boxes are a pixel lower than in the layout, where each one's
  // last row lay under the next one's first.
  clientPlacements_ = {
      {label2_, QRect(8, 0, 0, 0), LT, true},
      {edit1_, QRect(8, 16, 121, 21), LT, false},
      {label9_, QRect(8, 40, 0, 0), LT, true},
      {edit3_, QRect(8, 56, 121, 21), LT, false},
      {button1_, QRect(32, 80, 65, 17), LT, false},
      {proUrlLabel5_, QRect(24, 104, 0, 0), LT, true},
      {label5_, QRect(8, 123, 0, 0), LT, true},
      {gl_, QRect(8, 139, 149, 21), LT, false},
      {checkBox1_, QRect(8, 168, 145, 16), LT, false},
      {checkBox2_, QRect(8, 184, 145, 16), LT, false},
      {checkBox3_, QRect(8, 200, 145, 16), LT, false},
      {proUrlLabel6_, QRect(16, 240, 0, 0), LT, true},
      {label12_, QRect(8, 272, 0, 0), LB, true},
      {label10_, QRect(8, 288, 0, 0), LB, true},
      {proUrlLabel2_, QRect(80, 288, 0, 0), LB, true, label10_},
      {label11_, QRect(8, 304, 0, 0), LB, true},
      {proUrlLabel3_, QRect(72, 304, 0, 0), LB, true, label11_},
      {proLabel1_, QRect(8, 320, 0, 0), LB, true},
      {proUrlLabel4_, QRect(104, 320, 0, 0), LB, true, proLabel1_},
      {label8_, QRect(8, 336, 0, 0), LB, true},
      {proUrlLabel1_, QRect(88, 336, 0, 0), LB, true, label8_},
      {label1_, QRect(336, 355, 142, 20), LB, false},
      {label6_, QRect(8, 362, 0, 0), LB, true},
      {edit2_, QRect(8, 378, 473, 21), LB, false},
      {groupBox1_, QRect(QPoint(160, 0), kGroupBox1Size), ui::kAnchorAll, false},
  };
  groupPlacements_ = {
      {image3_, QRect(8, 16, 373, 283), ui::kAnchorAll, false},
      {label4_, QRect(92, 306, 0, 0), RB, true},
      {label7_, QRect(156, 306, 0, 0), RB, true, label4_},
      {label3_, QRect(244, 306, 0, 0), RB, true, label7_},
      {trackBar2_, QRect(83, 322, 129, 25), RB, false},
      {trackBar_, QRect(228, 322, 129, 25), RB, false},
  };

  connect(edit1_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (cycle_ != nullptr) cycle_->Form().userName = S(text);
  });
  connect(edit3_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (cycle_ != nullptr) cycle_->Form().password = S(text);
  });
  connect(edit2_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (cycle_ != nullptr) cycle_->Form().message = S(text);
  });
  connect(button1_, &QPushButton::clicked, this, [this] {
    if (cycle_ != nullptr) cycle_->OnLoginClicked();
  });
  auto checkBox = [this](QCheckBox* box, bool FormState::*field) {
    connect(box, &QCheckBox::clicked, this, [this, field](bool ticked) {
      if (cycle_ == nullptr) return;
      cycle_->Form().*field = ticked;
      cycle_->OnOptionToggled();
    });
  };
  checkBox(checkBox1_, &FormState::saveSettingsChecked);
  checkBox(checkBox2_, &FormState::captureModeChecked);
  checkBox(checkBox3_, &FormState::noSendChecked);
  // activated: chosen by the user, also when it is the item already shown,
  // so picking "Add/Remove games" again opens the dialog again.
  connect(gl_, &QComboBox::activated, this, [this](int index) {
    if (cycle_ == nullptr) return;
    cycle_->Form().gameIndex = index;
    cycle_->OnGameChanged();
  });
  connect(trackBar2_, &QSlider::valueChanged, this, [this](int v) { UserChangedQuality(v); });
  connect(trackBar_, &QSlider::valueChanged, this, [this](int v) { UserChangedBrightness(v); });
}

void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* file1 = bar->addMenu(QStringLiteral("&File"));
  file1->setObjectName(QStringLiteral("File1"));
  // The top-level items carry their shortcuts, as the layout has them; an
  // item without a click operation does nothing when its shortcut is used.
  file1->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  exit1_ = file1->addAction(QStringLiteral("E&xit"));
  exit1_->setObjectName(QStringLiteral("Exit1"));
  connect(exit1_, &QAction::triggered, this, [this] {
    if (cycle_ != nullptr) {
      cycle_->OnExitChosen();
    } else {
      close();
    }
  });

  QMenu* about1 = bar->addMenu(QStringLiteral("&Help"));
  about1->setObjectName(QStringLiteral("About1"));
  about1->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  webSite1_ = about1->addAction(links_.webAddress);
  webSite1_->setObjectName(QStringLiteral("WebSite1"));
  connect(webSite1_, &QAction::triggered, this, [this] { OnWebSiteChosen(); });
  faq1_ = about1->addAction(QStringLiteral("&FAQ"));
  faq1_->setObjectName(QStringLiteral("FAQ1"));
  connect(faq1_, &QAction::triggered, this, [this] { OnFaqChosen(); });
  about2_ = about1->addAction(QStringLiteral("&About"));
  about2_->setObjectName(QStringLiteral("About2"));
  connect(about2_, &QAction::triggered, this, [this] { OnAboutChosen(); });
}

void MainWindow::Attach(BroadcastCycle& cycle, GameListFactory gameListFactory) {
  cycle_ = &cycle;
  gameListFactory_ = std::move(gameListFactory);
  // The settings store sees the window's size, so it starts as the real one.
  cycle.Form().windowWidth = width();
  cycle.Form().windowHeight = height();
}

void MainWindow::Start() {
  if (cycle_ != nullptr) cycle_->OnCreate();
  Refresh();
  PreviewChanged();
  const QScreen* screen = this->screen();
  if (screen != nullptr) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
}

void MainWindow::SetUrlOpener(ui::UrlOpener opener) {
  opener_ = std::move(opener);
  for (LinkLabel* label : findChildren<LinkLabel*>()) label->SetOpener(opener_);
}

void MainWindow::Run(const std::function<void()>& handler) {
  if (cycle_ != nullptr) {
    cycle_->Dispatch(handler);
  } else {
    handler();
  }
}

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

void MainWindow::Refresh() {
  if (cycle_ == nullptr) return;
  const FormState& f = cycle_->Form();
  refreshing_ = true;
  const QSignalBlocker b1(edit1_), b2(edit3_), b3(edit2_), b4(gl_), b5(trackBar2_), b6(trackBar_),
      b7(checkBox1_), b8(checkBox2_), b9(checkBox3_);

  setWindowTitle(Q(f.caption));
  SetTextKeepingCursor(edit1_, Q(f.userName));
  edit1_->setEnabled(f.userNameEnabled);
  SetTextKeepingCursor(edit3_, Q(f.password));
  edit3_->setEnabled(f.passwordEnabled);
  SetTextKeepingCursor(edit2_, Q(f.message));
  button1_->setEnabled(f.loginEnabled);
  checkBox1_->setChecked(f.saveSettingsChecked);
  checkBox2_->setChecked(f.captureModeChecked);
  checkBox3_->setChecked(f.noSendChecked);

  QStringList items;
  for (const std::string& item : f.gameItems) items << Q(item);
  QStringList shown;
  for (int i = 0; i < gl_->count(); ++i) shown << gl_->itemText(i);
  if (items != shown) {
    gl_->clear();
    gl_->addItems(items);
  }
  const int index = f.gameIndex >= 0 && f.gameIndex < gl_->count() ? f.gameIndex : -1;
  if (gl_->currentIndex() != index) gl_->setCurrentIndex(index);
  if (index < 0) gl_->setEditText(QString());

  trackBar2_->setValue(f.quality);
  trackBar2_->setToolTip(Q(f.qualityHint));
  label7_->setText(Q(f.qualityLabel));
  trackBar_->setValue(f.brightness);
  trackBar_->setEnabled(f.brightnessEnabled);
  trackBar_->setToolTip(Q(f.brightnessHint));
  label3_->setEnabled(f.brightnessEnabled);
  label1_->setVisible(f.awayVisible);
  sb_->setText(Q(f.status));
  image3_->SetStretch(f.previewStretch);
  refreshing_ = false;

  ApplyWindowSize();
  // Texts may have changed their width; labels size themselves to them.
  LayoutControls();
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
  sb_->setText(Q(text));
  // The status must show at once, also in the middle of a long call.
  if (sb_->isVisible()) sb_->repaint();
}

void MainWindow::SetBusyCursor(bool busy) {
  if (busy == busyCursor_) return;
  busyCursor_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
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
  box.exec();
}

bool MainWindow::AskYesNo(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, Q(caption), MessageText(text),
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(QStringLiteral("Question"));
  return box.exec() == QMessageBox::Yes;
}

void MainWindow::PreviewChanged() {
  if (cycle_ == nullptr) return;
  const std::optional<Bitmap>& picture = cycle_->Form().preview;
  if (!picture || picture->Empty()) {
    image3_->SetPicture(QImage());
    return;
  }
  // The preview keeps a copy of its own: later changes of the frame must not
  // reach it.
  const QImage view(picture->Pixels().data(), picture->Width(), picture->Height(),
                    qsizetype(picture->Stride()), QImage::Format_BGR888);
  image3_->SetPicture(view.copy());
}

void MainWindow::OpenUrl(const std::string& url) {
  if (opener_) opener_(Q(url));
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

GameListDialog* MainWindow::CurrentGameListDialog() const {
  return gameListDialog_.data();
}
FaqWindow* MainWindow::CurrentFaqWindow() const {
  return faqWindow_.data();
}
AboutWindow* MainWindow::CurrentAboutWindow() const {
  return aboutWindow_.data();
}

void MainWindow::OnWebSiteChosen() {
  Run([this] { OpenUrl(S(links_.homePage)); });
}

void MainWindow::OnFaqChosen() {
  Run([this] { ui::OpenSecondary(faqWindow_, [this] { return new FaqWindow(this); }); });
}

void MainWindow::OnAboutChosen() {
  Run([this] {
    ui::OpenSecondary(aboutWindow_, [this] { return new AboutWindow(this, links_, opener_); });
  });
}

QSize MainWindow::PictureSize() const {
  if (cycle_ == nullptr || !cycle_->Form().preview) return QSize(0, 0);
  return QSize(cycle_->Form().preview->Width(), cycle_->Form().preview->Height());
}

void MainWindow::OnResize() {
  if (cycle_ == nullptr) return;
  FormState& f = cycle_->Form();
  f.previewStretch = ui::PreviewStretches(PictureSize(), image3_->size());
  image3_->SetStretch(f.previewStretch);
  f.windowWidth = width();
  f.windowHeight = height();
}

void MainWindow::Place(const std::vector<Placement>& placements, const QSize& growth) {
  for (const Placement& p : placements) {
    QRect r = ui::Anchored(ui::Scaled(p.laidOut, scale_), p.anchors, growth);
    // This font may draw a text wider than the layout's font did: a text
    // control is never narrower than its text.
    if (p.sizeToText) {
      r.setSize(p.widget->sizeHint());
    } else if (qobject_cast<QLabel*>(p.widget) != nullptr) {
      r.setWidth(std::max(r.width(), p.widget->sizeHint().width()));
    }
    if (auto* lead = qobject_cast<QLabel*>(p.after)) {
      // One blank after the leading text, whether or not the text ends in
      // one, when it would otherwise run into this control.
      const QFontMetrics metrics(lead->font());
      const auto* follower = qobject_cast<QLabel*>(p.widget);
      const bool ownBlank = follower != nullptr && follower->text().startsWith(QLatin1Char(' '));
      const int blank = ownBlank ? 0 : metrics.horizontalAdvance(QLatin1Char(' '));
      const int end =
          std::max(lead->x() + lead->width(),
                   lead->x() + metrics.horizontalAdvance(lead->text().trimmed()) + blank);
      r.moveLeft(std::max(r.left(), end));
    }
    p.widget->setGeometry(r);
  }
}

void MainWindow::LayoutControls() {
  const QSize laidOutClient(ui::Scaled(kClientWidth, scale_),
                            ui::Scaled(kClientHeight - kStatusBarHeight, scale_));
  Place(clientPlacements_, client_->size() - laidOutClient);
  Place(groupPlacements_,
        groupBox1_->size() - ui::Scaled(QRect(QPoint(), kGroupBox1Size), scale_).size());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // The central widget takes its new size from the main window's layout,
  // which runs before this; lay out against that size.
  if (QLayout* l = layout()) l->activate();
  LayoutControls();
  Run([this] { OnResize(); });
}

bool MainWindow::event(QEvent* e) {
  const bool handled = QMainWindow::event(e);
  if (e->type() == QEvent::WindowActivate && cycle_ != nullptr) cycle_->OnWindowActivated();
  return handled;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (cycle_ != nullptr) {
    if (!cycle_->RequestClose()) {
      // A tick or a login is running; the cycle closes the window when it
      // ends, and the running network call gives up meanwhile.
      event->ignore();
      return;
    }
    cycle_->OnClose();
  }
  timer_.SetEnabled(false);
  event->accept();
  // Closing the main window ends the program, whatever else is open.
  QCoreApplication::quit();
}

}  // namespace kestrava
