// The main window over the real broadcast cycle, with the service, the grab
// and the clock faked and the settings in a folder of the test's own: what
// the user does in the window reaches the cycle, and what the cycle decides
// shows in the window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "app/cycle.h"
#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "support/ui/ui_test_support.h"
#include "support/work_dir.h"
#include "ui/about_window.h"
#include "ui/faq_window.h"
#include "ui/game_list_dialog.h"
#include "ui/link_label.h"
#include "ui/main_window.h"
#include "ui/preview_box.h"
#include "ui/status_text.h"

namespace kestrava {
namespace {

using uitest::MessageBoxAnswerer;

// Wires the real window and broadcast cycle as the program does, with a fake clock, grabber and
// service and a settings file in a directory of the test's own. Opened URLs and exit codes are
// recorded instead of acting.
class MainWindowTest : public ::testing::Test {
 protected:
  // getcwd with a null buffer returns a malloc'd string, which is copied and then freed. The test
  // directory becomes current so that error.log lands in it.
  void SetUp() override {
    // error.log and the start-up directory are the current directory's.
    char* cwd = ::getcwd(nullptr, 0);
    previousDir_ = cwd;
    std::free(cwd);
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
    registry_ = std::make_unique<settings::Registry>(dir_.Path() / "kestrava" / "registry.reg");
  }

  // Both objects are released while the test's directory is still current. Only then is the
  // previous directory restored for the next test.
  void TearDown() override {
    window_.reset();
    cycle_.reset();
    ASSERT_EQ(::chdir(previousDir_.c_str()), 0);
  }

  // Builds the window and the cycle as the program does, with fakes below.
  void Make(int timerMs = MainWindow::kTimerIntervalMs) {
    // Builds the window with links for "service.test" and the given timer interval. The cycle
    // reaches the window, its timer, the fakes and the registry through CyclePorts.
    window_ =
        std::make_unique<MainWindow>(ui::MakeServiceLinks(QStringLiteral("service.test")), timerMs);
    cycle_ = std::make_unique<BroadcastCycle>(
        CyclePorts{*window_, window_->CycleTimer(), clock_, grabber_, service_, *registry_});
    window_->SetUrlOpener([this](const QString& target) { opened_.push_back(target); });
    window_->SetProcessExit([this](int code) { exitCodes_.push_back(code); });
    // The window calls this factory each time it needs a game list dialog, and dialogsMade_ counts
    // the calls. The dialog's download first runs duringDownload_, if set, and then returns
    // gameListText_. Its handlers go through the cycle's Dispatch, and a save tells the cycle the
    // list changed.
    window_->Attach(*cycle_, [this](QWidget* owner) {
      ++dialogsMade_;
      return new GameListDialog(
          owner, *registry_,
          [this] {
            if (duringDownload_) duringDownload_();
            return gameListText_;
          },
          [this](const std::function<void()>& handler) { cycle_->Dispatch(handler); },
          [this] { cycle_->OnGameListChanged(); });
    });
  }
  // An ASSERT in a helper returning void ends only the helper, so a test calling Start goes on
  // even if the window was never exposed.
  void Start(int timerMs = MainWindow::kTimerIntervalMs) {
    Make(timerMs);
    window_->Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Starts with one stored game chosen, so that a tick has a game to look
  // for.
  void StartWithAGameChosen(int timerMs = MainWindow::kTimerIntervalMs) {
    // With one game stored, selector index 0 is that game rather than the "Add/Remove games" item.
    StoreGames({{"Quake", "QuakeWnd"}});
    Start(timerMs);
    ChooseGame(0);
  }

  template <class W>
  W* Child(const char* name) {
    // A missing object name fails the test with that name; the null pointer is still returned.
    W* widget = window_->findChild<W*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QAction* Action(const char* name) { return Child<QAction>(name); }
  QString Status() { return Child<ui::StatusText>("statusText")->Text(); }

  // Writes in the same form the game list dialog uses: value names are game names, and identifiers
  // are encrypted with kGameIdPassPhrase.
  void StoreGames(const std::vector<std::pair<std::string, std::string>>& games) {
    crypto::Blowfish cipher;
    settings::RegistryKey key = registry_->OpenKey(settings::kGamesKey, true);
    for (const auto& [name, id] : games) {
      key.WriteString(name, crypto::EncryptText(cipher, id, settings::kGameIdPassPhrase));
    }
    key.Close();
  }

  // Picks a selector item with the arrow keys, as a user would; picking the
  // item already shown moves off it and back.
  void ChooseGame(int index) {
    // When the wanted index is already current, one key moves off it so that the loops below come
    // back and the selection changes again. For example, with index 0 current, Down goes to 1 and
    // the second loop's Up returns to 0.
    QComboBox* selector = Child<QComboBox>("gameSelector");
    selector->setFocus();
    if (selector->currentIndex() == index)
      QTest::keyClick(selector, index > 0 ? Qt::Key_Up : Qt::Key_Down);
    while (selector->currentIndex() < index) QTest::keyClick(selector, Qt::Key_Down);
    while (selector->currentIndex() > index) QTest::keyClick(selector, Qt::Key_Up);
  }

  testsupport::TempDir dir_{"kestrava-ui"};
  std::string previousDir_;
  // Built in SetUp, after the working directory has changed.
  std::unique_ptr<settings::Registry> registry_;
  uitest::FakeClock clock_;
  uitest::FakeGrabber grabber_;
  uitest::FakeService service_;
  std::unique_ptr<BroadcastCycle> cycle_;
  std::unique_ptr<MainWindow> window_;
  std::vector<QString> opened_;
  std::vector<int> exitCodes_;
  int dialogsMade_ = 0;
  // Gives the reply returned by every game list download.
  std::string gameListText_;
  // Runs at the start of each download when set; tests use it to look at the window mid-download
  // or to throw.
  std::function<void()> duringDownload_;
};

// Shows the state before any login: the timer is off and the selector holds only the "Add/Remove
// games" item with nothing selected. Quality starts at 30, brightness is off until a picture
// arrives, and the message is "None". No dialog has been made yet.
TEST_F(MainWindowTest, FirstStartShowsTheWaitingForLoginState) {
  Start();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Kestrava V 1.2"));
  EXPECT_EQ(Status(), QStringLiteral("Please login"));
  EXPECT_TRUE(Child<QPushButton>("loginButton")->isEnabled());
  EXPECT_FALSE(window_->CycleTimer().Enabled());
  QComboBox* selector = Child<QComboBox>("gameSelector");
  ASSERT_EQ(selector->count(), 1);
  EXPECT_EQ(selector->itemText(0), QStringLiteral("Add/Remove games"));
  EXPECT_EQ(selector->currentIndex(), -1);
  EXPECT_EQ(Child<QLabel>("qualityLabel")->text(), QStringLiteral(" = 30"));
  EXPECT_TRUE(Child<QLabel>("awayLabel")->isVisible());
  EXPECT_TRUE(Child<QCheckBox>("saveSettingsBox")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>("captureModeBox")->isChecked());
  EXPECT_FALSE(Child<QSlider>("brightnessSlider")->isEnabled());
  EXPECT_FALSE(Child<QLabel>("brightnessCaption")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>("messageEdit")->text(), QStringLiteral("None"));
  EXPECT_EQ(window_->size(), window_->InitialSize());
  EXPECT_EQ(dialogsMade_, 0);
}

// More than 20 visible direct children of the client area are checked. Each must lie inside it, no
// label may be narrower than its size hint, and no two may intersect; every pair is compared in
// both orders.
TEST_F(MainWindowTest, ControlsFitTheClientAreaWithoutOverlapping) {
  Start();
  QWidget* client = Child<QWidget>("client");
  std::vector<QWidget*> shown;
  for (QWidget* w : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w->isVisible()) shown.push_back(w);
  }
  ASSERT_GT(shown.size(), 20u);
  for (QWidget* w : shown) {
    EXPECT_TRUE(client->rect().contains(w->geometry())) << w->objectName().toStdString();
    // A label narrower than its text cuts the text off.
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_GE(label->width(), label->sizeHint().width()) << w->objectName().toStdString();
    }
    for (QWidget* other : shown) {
      if (other == w) continue;
      EXPECT_FALSE(w->geometry().intersects(other->geometry()))
          << w->objectName().toStdString() << " overlaps " << other->objectName().toStdString();
    }
  }
}

// After growing by (100, 60), the picture group grows by both amounts. The message row moves down
// 60, the quality slider moves by both, and the user name stays put. The cycle's form records the
// new size. qWait lets the resize events run first.
TEST_F(MainWindowTest, GrowingTheWindowGrowsThePictureAreaAndKeepsTheBottomRowsAtTheBottom) {
  Start();
  QGroupBox* group = Child<QGroupBox>("pictureGroup");
  QLineEdit* message = Child<QLineEdit>("messageEdit");
  QSlider* quality = Child<QSlider>("qualitySlider");
  QLineEdit* userName = Child<QLineEdit>("userNameEdit");
  const QRect groupBefore = group->geometry(), messageBefore = message->geometry(),
              qualityBefore = quality->geometry(), userNameBefore = userName->geometry();
  window_->resize(window_->width() + 100, window_->height() + 60);
  QTest::qWait(20);
  EXPECT_EQ(group->geometry(), groupBefore.adjusted(0, 0, 100, 60));
  EXPECT_EQ(message->geometry(), messageBefore.translated(0, 60));
  EXPECT_EQ(quality->geometry(), qualityBefore.translated(100, 60));
  EXPECT_EQ(userName->geometry(), userNameBefore);
  EXPECT_EQ(cycle_->Form().windowWidth, window_->width());
  EXPECT_EQ(cycle_->Form().windowHeight, window_->height());
}

TEST_F(MainWindowTest, WindowNeverShrinksBelowItsMinimumSize) {
  Start();
  window_->resize(100, 100);
  QTest::qWait(20);
  EXPECT_GE(window_->width(), kMinWindowWidth);
  EXPECT_GE(window_->height(), kMinWindowHeight);
}

// The password field holds all three typed characters, shown as "***", yet the service receives
// "ab", so the blank is removed on the way to the service rather than at typing. The version sent
// matches the title's.
TEST_F(MainWindowTest, LoginTypedIntoTheWindowReachesTheServiceAndShowsTheResult) {
  Start();
  QTest::keyClicks(Child<QLineEdit>("userNameEdit"), QStringLiteral("my name"));
  QTest::keyClicks(Child<QLineEdit>("passwordEdit"), QStringLiteral("a b"));
  EXPECT_EQ(Child<QLineEdit>("passwordEdit")->displayText(), QStringLiteral("***"));
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);

  ASSERT_EQ(service_.logins.size(), 1u);
  EXPECT_EQ(service_.logins[0].user, "myname");
  EXPECT_EQ(service_.logins[0].password, "ab");
  EXPECT_EQ(service_.logins[0].version, "1.2");
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Kestrava V 1.2 Logged In "));
  EXPECT_EQ(Status(),
            QStringLiteral("User has authenticated -- Preparing to capture in 30 seconds"));
  EXPECT_FALSE(Child<QPushButton>("loginButton")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>("userNameEdit")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>("passwordEdit")->isEnabled());
  EXPECT_TRUE(window_->CycleTimer().Enabled());
  EXPECT_FALSE(window_->BusyCursorShown());
}

// Checks taken inside the fake login show the window and both controls with their own pointers on
// WaitCursor, and no application-wide override cursor. Afterward each control gets its own pointer
// back.
TEST_F(MainWindowTest, HourglassShowsOverTheMainWindowAndItsControlsWhileTheLoginWaits) {
  Start();
  // Controls with a pointer of their own, which would hide the window's.
  const std::vector<QWidget*> ownPointers = {Child<QLineEdit>("userNameEdit"),
                                             Child<LinkLabel>("signUpLink")};
  const std::vector<Qt::CursorShape> before = {Qt::IBeamCursor, Qt::PointingHandCursor};
  std::vector<Qt::CursorShape> during;
  Qt::CursorShape windowDuring = Qt::ArrowCursor;
  bool applicationCursor = true;
  service_.duringLogin = [&] {
    windowDuring = window_->cursor().shape();
    for (QWidget* w : ownPointers) during.push_back(w->cursor().shape());
    applicationCursor = QApplication::overrideCursor() != nullptr;
  };
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);

  EXPECT_EQ(windowDuring, Qt::WaitCursor);
  EXPECT_EQ(during, std::vector<Qt::CursorShape>(ownPointers.size(), Qt::WaitCursor));
  EXPECT_FALSE(applicationCursor) << "not over the program's other windows";
  EXPECT_FALSE(window_->BusyCursorShown());
  EXPECT_EQ(window_->cursor().shape(), Qt::ArrowCursor);
  for (std::size_t i = 0; i < ownPointers.size(); ++i) {
    EXPECT_EQ(ownPointers[i]->cursor().shape(), before[i]) << i;
  }
}

// With capture mode and "Do not send" both on, the 20 ms timer runs. During the first grab only
// the main window shows the hourglass, while the FAQ window, the About window and its link keep
// their pointers. The ticked flag keeps later grabs from overwriting the record.
TEST_F(MainWindowTest, HourglassOfATickStaysOffTheSecondaryWindows) {
  StartWithAGameChosen(/*timerMs=*/20);
  Action("faqAction")->trigger();
  Action("aboutAction")->trigger();
  QTest::mouseClick(Child<QCheckBox>("captureModeBox"), Qt::LeftButton);
  QTest::mouseClick(Child<QCheckBox>("noSendBox"), Qt::LeftButton);
  bool ticked = false;
  std::vector<Qt::CursorShape> shapes;
  bool applicationCursor = true;
  grabber_.duringGrab = [&] {
    if (ticked) return;
    ticked = true;
    shapes = {window_->cursor().shape(), window_->CurrentFaqWindow()->cursor().shape(),
              window_->CurrentAboutWindow()->cursor().shape(),
              window_->CurrentAboutWindow()->ServiceLink()->cursor().shape()};
    applicationCursor = QApplication::overrideCursor() != nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticked; }));
  EXPECT_EQ(shapes, (std::vector<Qt::CursorShape>{Qt::WaitCursor, Qt::ArrowCursor, Qt::ArrowCursor,
                                                  Qt::PointingHandCursor}));
  EXPECT_FALSE(applicationCursor);
}

// The reply "N" refuses the login: a warning box with only OK, then the credential fields and the
// Login button are enabled again and the title stays unchanged.
TEST_F(MainWindowTest, RefusedLoginShowsTheWarningBoxAndEnablesTheFieldsAgain) {
  Start();
  service_.loginReply = "N";
  MessageBoxAnswerer user(QMessageBox::Ok);
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);

  ASSERT_EQ(user.shown.size(), 1u);
  EXPECT_EQ(user.shown[0].title, QStringLiteral("Warning"));
  EXPECT_EQ(user.shown[0].text,
            QStringLiteral("Failed Authentication\nPlease check user name and password"));
  EXPECT_EQ(user.shown[0].icon, QMessageBox::Warning);
  EXPECT_EQ(user.shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(Status(), QStringLiteral("Please re-login -- failed authenticated"));
  EXPECT_TRUE(Child<QPushButton>("loginButton")->isEnabled());
  EXPECT_TRUE(Child<QLineEdit>("userNameEdit")->isEnabled());
  EXPECT_TRUE(Child<QLineEdit>("passwordEdit")->isEnabled());
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Kestrava V 1.2"));
}

TEST_F(MainWindowTest, NetworkFailureAtLoginGoesThroughTheExceptionHookToTheWindow) {
  Start();
  service_.duringLogin = [] {
    throw std::runtime_error("Socket Error # 10061\r\nConnection refused.");
  };
  MessageBoxAnswerer user(QMessageBox::Ok);
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);

  ASSERT_EQ(user.shown.size(), 1u);
  EXPECT_EQ(user.shown[0].title, QStringLiteral("Warning"));
  EXPECT_EQ(user.shown[0].text,
            QStringLiteral("Error in Authentication\nPlease check network connection"));
  EXPECT_EQ(Status(), QStringLiteral("Error in Authentication"));
  EXPECT_TRUE(Child<QPushButton>("loginButton")->isEnabled());
  EXPECT_NE(uitest::ReadFile(dir_.Path() / "error.log").find("Connection refused."),
            std::string::npos);
}

// The reply "U" brings a question box with Yes and No and no icon. Answering Yes opens the home
// page and asks the process to exit with code 0.
TEST_F(MainWindowTest, UpgradeReplyAsksWithoutIconAndEndsTheProgram) {
  Start();
  service_.loginReply = "U";
  MessageBoxAnswerer user(QMessageBox::Yes);
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);

  ASSERT_EQ(user.shown.size(), 1u);
  EXPECT_EQ(user.shown[0].title, QStringLiteral("Upgrade Notice"));
  EXPECT_EQ(
      user.shown[0].text,
      QStringLiteral("To continue to broadcasting you must upgrade.  Would like to upgrade now?"));
  EXPECT_EQ(user.shown[0].icon, QMessageBox::NoIcon);
  EXPECT_EQ(user.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(opened_, std::vector<QString>{QStringLiteral("http://service.test/")});
  EXPECT_EQ(exitCodes_, std::vector<int>{0});
}

// An empty loginReply stands for a login that throws on the network.
struct BoxCase {
  const char* name;
  const char* loginReply;  // empty: the login fails on the network
  QMessageBox::StandardButton answer;
  const char* title;
};

class MessageBoxTest : public MainWindowTest, public ::testing::WithParamInterface<BoxCase> {};

// The FAQ, About and game list windows stay on top; every box the login can
// bring must open above them, and show the pointer, not the login's
// hourglass.
TEST_P(MessageBoxTest, OpensAboveTheStayOnTopWindowsWithTheNormalPointer) {
  const BoxCase& c = GetParam();
  Start();
  Action("aboutAction")->trigger();
  ASSERT_TRUE(window_->CurrentAboutWindow()->windowFlags() & Qt::WindowStaysOnTopHint);
  // Checks whether the reply string is empty.
  if (*c.loginReply == '\0') {
    service_.duringLogin = [] { throw std::runtime_error("Socket Error # 10061"); };
  } else {
    service_.loginReply = c.loginReply;
  }
  MessageBoxAnswerer user(c.answer);
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);

  ASSERT_EQ(user.shown.size(), 1u);
  EXPECT_EQ(user.shown[0].title, QLatin1String(c.title));
  EXPECT_TRUE(user.shown[0].flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(user.shown[0].applicationCursor);
  EXPECT_NE(user.shown[0].cursor, Qt::WaitCursor);
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxTest,
                         ::testing::Values(BoxCase{"RefusedLogin", "N", QMessageBox::Ok, "Warning"},
                                           BoxCase{"NetworkError", "", QMessageBox::Ok, "Warning"},
                                           BoxCase{"UpgradeQuestion", "U", QMessageBox::No,
                                                   "Upgrade Notice"}),
                         [](const auto& param) { return std::string(param.param.name); });

struct EnterCase {
  const char* name;
  const char* field;
  bool noSend;  // "Do not send to web" ticked: the Login button is off
  std::size_t logins;
};

class EnterKeyTest : public MainWindowTest, public ::testing::WithParamInterface<EnterCase> {};

// Return in either credential field logs in as the button does. With "Do not send to web" ticked
// the button is off, and Return sends nothing.
TEST_P(EnterKeyTest, EnterInACredentialFieldLogsInWhenTheButtonCould) {
  const EnterCase& c = GetParam();
  Start();
  if (c.noSend) QTest::mouseClick(Child<QCheckBox>("noSendBox"), Qt::LeftButton);
  QTest::keyClicks(Child<QLineEdit>("userNameEdit"), QStringLiteral("me"));
  QTest::keyClicks(Child<QLineEdit>("passwordEdit"), QStringLiteral("secret"));
  QLineEdit* field = Child<QLineEdit>(c.field);
  field->setFocus();
  QTest::keyClick(field, Qt::Key_Return);

  ASSERT_EQ(service_.logins.size(), c.logins);
  if (c.logins > 0) {
    EXPECT_EQ(service_.logins[0].user, "me");
    EXPECT_EQ(service_.logins[0].password, "secret");
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, EnterKeyTest,
                         ::testing::Values(EnterCase{"UserName", "userNameEdit", false, 1},
                                           EnterCase{"Password", "passwordEdit", false, 1},
                                           EnterCase{"LoginOff", "passwordEdit", true, 0}),
                         [](const auto& param) { return std::string(param.param.name); });

// Each label is the buddy of its field, and the field's accessible name is the label's text.
TEST_F(MainWindowTest, ScreenReadersNameTheCredentialFieldsAfterTheirLabels) {
  Start();
  for (const auto& [label, field, name] :
       {std::tuple{"userNameLabel", "userNameEdit", "User"},
        std::tuple{"passwordLabel", "passwordEdit", "Password"}}) {
    QLineEdit* edit = Child<QLineEdit>(field);
    EXPECT_EQ(Child<QLabel>(label)->buddy(), edit) << label;
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(reader, nullptr) << field;
    EXPECT_EQ(reader->text(QAccessible::Name), QLatin1String(name)) << field;
  }
}

struct OptionCase {
  const char* name;
  bool screenCapture;  // "Screen Capture Mode" clicked
  bool noSend;         // "Do not send to web" clicked
  bool loginEnabled;
  bool timerOn;
  const char* status;
};

class OptionRuleThroughClicksTest : public MainWindowTest,
                                    public ::testing::WithParamInterface<OptionCase> {};

// Capture alone keeps Login on and the timer off. "Do not send" alone turns Login off with no
// active option. Both together turn Login off and start the timer to wait for the game.
TEST_P(OptionRuleThroughClicksTest, ClickedBoxesSetTheLoginButtonTimerAndStatus) {
  const OptionCase& c = GetParam();
  Start();
  if (c.screenCapture) QTest::mouseClick(Child<QCheckBox>("captureModeBox"), Qt::LeftButton);
  if (c.noSend) QTest::mouseClick(Child<QCheckBox>("noSendBox"), Qt::LeftButton);
  EXPECT_EQ(Child<QCheckBox>("captureModeBox")->isChecked(), c.screenCapture);
  EXPECT_EQ(Child<QCheckBox>("noSendBox")->isChecked(), c.noSend);
  EXPECT_EQ(Child<QPushButton>("loginButton")->isEnabled(), c.loginEnabled);
  EXPECT_EQ(window_->CycleTimer().Enabled(), c.timerOn);
  EXPECT_EQ(Status(), QLatin1String(c.status));
}

INSTANTIATE_TEST_SUITE_P(Boxes, OptionRuleThroughClicksTest,
                         ::testing::Values(OptionCase{"CaptureOnly", true, false, true, false,
                                                      "Please login"},
                                           OptionCase{"NoSendOnly", false, true, false, false,
                                                      "Kestrava has no active options on"},
                                           OptionCase{"LocalCapture", true, true, false, true,
                                                      "Waiting for game to start"}),
                         [](const auto& param) { return std::string(param.param.name); });

// The box starts ticked, so one click clears both the box and the form's flag.
TEST_F(MainWindowTest, SaveOnExitBoxReachesTheFormState) {
  Start();
  QTest::mouseClick(Child<QCheckBox>("saveSettingsBox"), Qt::LeftButton);
  EXPECT_FALSE(cycle_->Form().saveSettingsChecked);
  EXPECT_FALSE(Child<QCheckBox>("saveSettingsBox")->isChecked());
}

// qWaitFor keeps processing events, so the 20 ms timer ticks while it waits. With the game not in
// front a tick reports being away; once inGame is set, the fake's 40 x 30 picture with a (200, 10,
// 10) corner pixel appears and brightness becomes available.
TEST_F(MainWindowTest, TimerTicksShowAwayAndThenThePicture) {
  StartWithAGameChosen(/*timerMs=*/20);
  QTest::mouseClick(Child<QCheckBox>("captureModeBox"), Qt::LeftButton);
  QTest::mouseClick(Child<QCheckBox>("noSendBox"), Qt::LeftButton);
  ASSERT_TRUE(window_->CycleTimer().Enabled());

  // The game is not in front: the tick reports it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Status() == "Away from game. Capture stopped"; }));
  EXPECT_TRUE(Child<QLabel>("awayLabel")->isVisible());

  grabber_.inGame = true;
  auto* preview = Child<ui::PreviewBox>("preview");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->Picture().isNull(); }));
  EXPECT_EQ(preview->Picture().size(), QSize(40, 30));
  EXPECT_EQ(preview->Picture().pixelColor(0, 0), QColor(200, 10, 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Child<QLabel>("awayLabel")->isVisible(); }));
  EXPECT_TRUE(Child<QSlider>("brightnessSlider")->isEnabled());
  EXPECT_TRUE(Child<QLabel>("brightnessCaption")->isEnabled());
}

// Right and PageUp each add 5 (30 to 35 to 40), Home jumps to the minimum of 25, and Left at the
// minimum stays at 25. The label and the tooltip follow the value.
TEST_F(MainWindowTest, QualitySliderMovesInStepsOfFiveAndLabelAndHintFollow) {
  Start();
  QSlider* quality = Child<QSlider>("qualitySlider");
  quality->setFocus();
  QTest::keyClick(quality, Qt::Key_Right);
  EXPECT_EQ(cycle_->Form().quality, 35);
  EXPECT_EQ(Child<QLabel>("qualityLabel")->text(), QStringLiteral(" = 35"));
  EXPECT_EQ(quality->toolTip(), QStringLiteral("35"));
  QTest::keyClick(quality, Qt::Key_PageUp);
  EXPECT_EQ(cycle_->Form().quality, 40);
  QTest::keyClick(quality, Qt::Key_Home);
  EXPECT_EQ(cycle_->Form().quality, 25);
  EXPECT_EQ(Child<QLabel>("qualityLabel")->text(), QStringLiteral(" = 25"));
  QTest::keyClick(quality, Qt::Key_Left);
  EXPECT_EQ(cycle_->Form().quality, 25);
}

TEST_F(MainWindowTest, DraggedQualityTakesEveryWholeNumber) {
  Start();
  QSlider* quality = Child<QSlider>("qualitySlider");
  // A drag sets the slider position directly; every value in range counts.
  quality->setSliderPosition(47);
  EXPECT_EQ(cycle_->Form().quality, 47);
  EXPECT_EQ(Child<QLabel>("qualityLabel")->text(), QStringLiteral(" = 47"));
}

// Stored values are clamped to the sliders' ranges: quality 100 becomes 75 and brightness -300
// becomes -125. The stored window size of 700 x 500 is restored as it is.
TEST_F(MainWindowTest, RestoredSettingsOutsideTheSliderRangesAreClampedOnScreen) {
  {
    settings::RegistryKey key = registry_->OpenKey(settings::kSettingsKey, true);
    key.WriteString("Save", "Y");
    key.WriteString("User", "someone");
    key.WriteInteger("qual", 100);
    key.WriteInteger("bri", -300);
    key.WriteInteger("wi", 700);
    key.WriteInteger("hi", 500);
    key.Close();
  }
  Start();
  EXPECT_EQ(Child<QSlider>("qualitySlider")->value(), 75);
  EXPECT_EQ(Child<QLabel>("qualityLabel")->text(), QStringLiteral(" = 75"));
  EXPECT_EQ(Child<QSlider>("brightnessSlider")->value(), -125);
  EXPECT_EQ(Child<QSlider>("brightnessSlider")->toolTip(), QStringLiteral("-125"));
  EXPECT_EQ(Child<QLineEdit>("userNameEdit")->text(), QStringLiteral("someone"));
  EXPECT_EQ(window_->size(), QSize(700, 500));
}

// Brightness stays off, with no tooltip, until the first picture, which the direct OnTimer call
// brings in local capture mode. One Left step then gives -1 and runs one brightness pass on the
// grabber.
TEST_F(MainWindowTest, BrightnessSliderIsOffUntilTheFirstPictureThenRecomputesIt) {
  StartWithAGameChosen();
  QSlider* brightness = Child<QSlider>("brightnessSlider");
  EXPECT_FALSE(brightness->isEnabled());
  EXPECT_TRUE(brightness->toolTip().isEmpty());
  grabber_.inGame = true;
  QTest::mouseClick(Child<QCheckBox>("captureModeBox"), Qt::LeftButton);
  QTest::mouseClick(Child<QCheckBox>("noSendBox"), Qt::LeftButton);
  cycle_->OnTimer();
  ASSERT_TRUE(brightness->isEnabled());
  brightness->setFocus();
  QTest::keyClick(brightness, Qt::Key_Left);
  EXPECT_EQ(cycle_->Form().brightness, -1);
  EXPECT_EQ(brightness->toolTip(), QStringLiteral("-1"));
  EXPECT_EQ(grabber_.brightnessPasses, 1);
}

// The stretch choice is made only on resize. A new picture keeps the last choice; the next resize
// compares the 40 x 30 picture with the larger preview and turns stretching off. After a picture
// 2000 wide, the next resize turns it back on.
TEST_F(MainWindowTest, StretchRuleRunsOnResize) {
  StartWithAGameChosen();
  auto* preview = Child<ui::PreviewBox>("preview");
  window_->resize(window_->width() + 10, window_->height());
  QTest::qWait(20);
  EXPECT_TRUE(preview->Stretch()) << "no picture yet";

  grabber_.inGame = true;
  QTest::mouseClick(Child<QCheckBox>("captureModeBox"), Qt::LeftButton);
  QTest::mouseClick(Child<QCheckBox>("noSendBox"), Qt::LeftButton);
  cycle_->OnTimer();
  EXPECT_TRUE(preview->Stretch()) << "a new picture keeps the last resize's choice";
  window_->resize(window_->width() + 10, window_->height());
  QTest::qWait(20);
  EXPECT_FALSE(preview->Stretch()) << "preview larger than the 40 x 30 picture";

  grabber_.pictureWidth = 2000;
  cycle_->OnTimer();
  window_->resize(window_->width() - 10, window_->height());
  QTest::qWait(20);
  EXPECT_TRUE(preview->Stretch()) << "picture wider than the preview";
}

// Of 200 typed characters only the first 150 are kept, and the form receives the same 150.
TEST_F(MainWindowTest, MessageBoxTakesAtMost150Characters) {
  Start();
  QLineEdit* message = Child<QLineEdit>("messageEdit");
  message->clear();
  QTest::keyClicks(message, QString(200, QLatin1Char('m')));
  EXPECT_EQ(message->text().size(), 150);
  EXPECT_EQ(cycle_->Form().message, std::string(150, 'm'));
}

// Text typed into the editable selector selects nothing, and refreshes keep both the text and its
// cursor position at 2.
TEST_F(MainWindowTest, TextTypedIntoTheGameSelectorOutlivesRefreshes) {
  Start();
  QComboBox* selector = Child<QComboBox>("gameSelector");
  ASSERT_EQ(selector->currentIndex(), -1);
  selector->setFocus();
  QTest::keyClicks(selector->lineEdit(), QStringLiteral("Quake"));
  selector->lineEdit()->setCursorPosition(2);

  // Handlers that refresh the window: an option click, a tick's, any.
  QTest::mouseClick(Child<QCheckBox>("saveSettingsBox"), Qt::LeftButton);
  cycle_->Dispatch([] {});
  EXPECT_EQ(selector->lineEdit()->text(), QStringLiteral("Quake"));
  EXPECT_EQ(selector->lineEdit()->cursorPosition(), 2);
  EXPECT_EQ(cycle_->Form().gameIndex, -1) << "typing selects nothing";

  // New items with nothing selected before or after keep it too.
  StoreGames({{"Doom", "DoomWnd"}});
  // Only the flag changes here; the selector reloads the stored list when the window is activated,
  // so the event is sent by hand.
  cycle_->OnGameListChanged();
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window_.get(), &activate);
  ASSERT_EQ(selector->count(), 2);
  EXPECT_EQ(selector->lineEdit()->text(), QStringLiteral("Quake"));

  // A selection replaces it, and selecting none again empties it.
  ChooseGame(0);
  EXPECT_EQ(selector->lineEdit()->text(), QStringLiteral("Doom"));
  // Setting the index in the form and dispatching an empty handler makes the next refresh show no
  // selection and clears the text.
  cycle_->Form().gameIndex = -1;
  cycle_->Dispatch([] {});
  EXPECT_EQ(selector->lineEdit()->text(), QString());
}

struct MessageCase {
  const char* name;
  QString stored;
  QString shown;  // and sent
};

class RestoredMessageTest : public MainWindowTest,
                            public ::testing::WithParamInterface<MessageCase> {};

// A restored message is cut to 150 UTF-16 units, is shown and sent alike, and keeps its cursor at
// 3 through a tick's refresh. In "PairAcrossTheLimit", 149 units plus a two-unit character would
// make 151, so the whole character is dropped, leaving 149.
TEST_P(RestoredMessageTest, IsShownAndSentAlikeAndRefreshesLeaveItsCursor) {
  const MessageCase& c = GetParam();
  {
    settings::RegistryKey key = registry_->OpenKey(settings::kSettingsKey, true);
    key.WriteString("Save", "Y");
    key.WriteString("msg", c.stored.toStdString());
    key.Close();
  }
  StartWithAGameChosen();
  QLineEdit* message = Child<QLineEdit>("messageEdit");
  EXPECT_EQ(message->text(), c.shown);
  message->setFocus();
  message->setCursorPosition(3);

  // The login and one tick with the game in front send the message exactly once.
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);
  grabber_.inGame = true;
  cycle_->OnTimer();
  EXPECT_EQ(message->cursorPosition(), 3);
  ASSERT_EQ(service_.messages.size(), 1u);
  EXPECT_EQ(QString::fromStdString(service_.messages[0]), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RestoredMessageTest,
    ::testing::Values(
        MessageCase{"Short", QStringLiteral("gg all"), QStringLiteral("gg all")},
        MessageCase{"AtTheLimit", QString(150, QLatin1Char('m')), QString(150, QLatin1Char('m'))},
        MessageCase{"Longer", QString(200, QLatin1Char('m')), QString(150, QLatin1Char('m'))},
        // A character of two UTF-16 units across the limit goes whole.
        MessageCase{"PairAcrossTheLimit",
                    QString(149, QLatin1Char('m')) + QString::fromUtf8("\xF0\x9F\x8E\xAE") +
                        QStringLiteral("tail"),
                    QString(149, QLatin1Char('m'))}),
    [](const auto& param) { return std::string(param.param.name); });

// While the list downloads, the status and the hourglass show. Choosing the item again during the
// download makes no second dialog. Afterward the status returns, the hourglass is gone, and the
// dialog holds the one listed game.
TEST_F(MainWindowTest, DownloadOfTheGameListShowsItsStatusAndHourglassAndRunsOnce) {
  gameListText_ = "Alpha\r\nalpha-class\r\n";
  Start();
  QString statusDuring;
  bool busyDuring = false;
  duringDownload_ = [&] {
    statusDuring = Status();
    busyDuring = window_->cursor().shape() == Qt::WaitCursor;
    // Impatient: the user picks the item again while the list downloads.
    ChooseGame(0);
  };
  ChooseGame(0);

  EXPECT_EQ(dialogsMade_, 1);
  EXPECT_EQ(statusDuring, QStringLiteral("Downloading the game list"));
  EXPECT_TRUE(busyDuring);
  EXPECT_EQ(Status(), QStringLiteral("Please login"));
  EXPECT_FALSE(window_->BusyCursorShown());
  ASSERT_NE(window_->CurrentGameListDialog(), nullptr);
  EXPECT_EQ(window_->CurrentGameListDialog()->GameChecks()->count(), 1);
}

// Stored games fill the selector ahead of the "Add/Remove games" item, whose text is also the last
// entry of gameIds. Choosing it again makes a new dialog and hides the first, which is deleted
// once events run; the QPointer then reads null.
TEST_F(MainWindowTest, ChoosingAddRemoveGamesOpensOneDialogAtATime) {
  StoreGames({{"Alpha", "alpha-class"}, {"Beta", "Beta Window"}});
  gameListText_ = "Alpha\r\nalpha-class\r\nGamma\r\ngamma-class\r\n";
  Start();
  QComboBox* selector = Child<QComboBox>("gameSelector");
  ASSERT_EQ(selector->count(), 3);
  EXPECT_EQ(cycle_->Form().gameIds,
            (std::vector<std::string>{"alpha-class", "Beta Window", "Add/Remove games"}));

  ChooseGame(0);
  EXPECT_EQ(cycle_->Form().gameIndex, 0);
  EXPECT_EQ(dialogsMade_, 0) << "any other item opens nothing";

  ChooseGame(2);
  ASSERT_EQ(dialogsMade_, 1);
  QPointer<GameListDialog> first = window_->CurrentGameListDialog();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->GameChecks()->count(), 2);
  EXPECT_EQ(selector->currentIndex(), 2);

  ChooseGame(2);
  ASSERT_EQ(dialogsMade_, 2);
  QPointer<GameListDialog> second = window_->CurrentGameListDialog();
  EXPECT_NE(second.data(), first.data());
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(first.isNull() || !first->isVisible());
  QTest::qWait(10);
  EXPECT_TRUE(first.isNull()) << "the hidden instance is released";
}

// With nothing stored, index 0 is the "Add/Remove games" item. Saving the ticked second row sets
// the cycle's changed flag, and the next activation reloads the selector and clears the flag.
TEST_F(MainWindowTest, SavedGameListReachesTheSelectorAtTheNextActivation) {
  gameListText_ = "Alpha\nalpha-class\nGamma\ngamma-class\n";
  Start();
  ChooseGame(0);
  GameListDialog* dialog = window_->CurrentGameListDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->GameChecks()->item(1)->setCheckState(Qt::Checked);
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(cycle_->GameListChanged());

  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window_.get(), &activate);
  QComboBox* selector = Child<QComboBox>("gameSelector");
  ASSERT_EQ(selector->count(), 2);
  EXPECT_EQ(selector->itemText(0), QStringLiteral("Gamma"));
  EXPECT_EQ(cycle_->Form().gameIds[0], "gamma-class");
  EXPECT_FALSE(cycle_->GameListChanged());
}

// Each trigger replaces the current window with a new instance and hides or deletes the old one.
// The FAQ and About windows do not affect each other.
TEST_F(MainWindowTest, FaqAndAboutOpenOneVisibleInstanceEach) {
  Start();
  Action("faqAction")->trigger();
  QPointer<FaqWindow> faq = window_->CurrentFaqWindow();
  ASSERT_TRUE(faq);
  EXPECT_TRUE(faq->isVisible());
  EXPECT_EQ(faq->windowTitle(), QStringLiteral("FAQ"));
  EXPECT_TRUE(faq->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(faq->TextView()->isReadOnly());
  EXPECT_TRUE(faq->TextView()->toPlainText().contains(QStringLiteral("Q: ")));
  Action("faqAction")->trigger();
  EXPECT_NE(window_->CurrentFaqWindow(), faq.data());
  EXPECT_TRUE(faq.isNull() || !faq->isVisible());

  Action("aboutAction")->trigger();
  QPointer<AboutWindow> about = window_->CurrentAboutWindow();
  ASSERT_TRUE(about);
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
  Action("aboutAction")->trigger();
  EXPECT_TRUE(about.isNull() || !about->isVisible());
  EXPECT_TRUE(window_->CurrentAboutWindow()->isVisible());
  EXPECT_TRUE(window_->CurrentFaqWindow()->isVisible()) << "the windows are independent";
  EXPECT_TRUE(window_->isVisible());
}

// Both the button and the close box only hide the window: the QPointer stays valid, so the
// instance is not deleted.
TEST_F(MainWindowTest, FaqCloseButtonAndCloseBoxBothOnlyHide) {
  Start();
  Action("faqAction")->trigger();
  QPointer<FaqWindow> faq = window_->CurrentFaqWindow();
  QTest::mouseClick(faq->CloseButton(), Qt::LeftButton);
  ASSERT_TRUE(faq);
  EXPECT_FALSE(faq->isVisible());
  faq->show();
  faq->close();
  ASSERT_TRUE(faq);
  EXPECT_FALSE(faq->isVisible());
  EXPECT_TRUE(window_->isVisible());
}

// The About window's service link has no target, so its caption opens.
TEST_F(MainWindowTest, LinksOpenTheirTargets) {
  Start();
  Action("webSiteAction")->trigger();
  EXPECT_EQ(Action("webSiteAction")->text(), QStringLiteral("service.test"));
  QTest::mouseClick(Child<LinkLabel>("signUpLink"), Qt::LeftButton);
  QTest::mouseClick(Child<LinkLabel>("tellAFriendLink"), Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 3u);
  EXPECT_EQ(opened_[0], QStringLiteral("http://service.test/"));
  EXPECT_EQ(opened_[1], QStringLiteral("http://service.test/signup.php"));
  EXPECT_TRUE(opened_[2].startsWith(QStringLiteral("mailto:?subject=service.test&Body=")));

  Action("aboutAction")->trigger();
  LinkLabel* serviceLink = window_->CurrentAboutWindow()->ServiceLink();
  QTest::mouseClick(serviceLink, Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 4u);
  EXPECT_EQ(opened_[3], QStringLiteral("service.test")) << "no target: the caption opens";
}

TEST_F(MainWindowTest, MenuItemsAndShortcutsAreThoseOfTheLayout) {
  Start();
  QList<QAction*> top = window_->menuBar()->actions();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->text(), QStringLiteral("&File"));
  EXPECT_EQ(top[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
  EXPECT_EQ(top[1]->text(), QStringLiteral("&Help"));
  EXPECT_EQ(top[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
  EXPECT_EQ(Action("exitAction")->text(), QStringLiteral("E&xit"));
  EXPECT_EQ(Action("faqAction")->text(), QStringLiteral("&FAQ"));
  EXPECT_EQ(Action("aboutAction")->text(), QStringLiteral("&About"));
}

// Closing stops the timer and writes the form to the settings key. The close sequence also sleeps
// once on the fake clock.
TEST_F(MainWindowTest, ClosingWritesTheSettings) {
  Start();
  QTest::keyClicks(Child<QLineEdit>("userNameEdit"), QStringLiteral("player"));
  QTest::mouseClick(Child<QCheckBox>("captureModeBox"), Qt::LeftButton);
  EXPECT_TRUE(window_->close());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->CycleTimer().Enabled());
  settings::RegistryKey key = registry_->OpenKey(settings::kSettingsKey, false);
  EXPECT_EQ(key.ReadString("Save"), "Y");
  EXPECT_EQ(key.ReadString("User"), "player");
  EXPECT_EQ(key.ReadString("SCap"), "Y");
  EXPECT_EQ(key.ReadInteger("wi"), window_->width());
  EXPECT_EQ(clock_.sleeps.size(), 1u);
}

TEST_F(MainWindowTest, ExitMenuClosesTheWindow) {
  Start();
  Action("exitAction")->trigger();
  EXPECT_FALSE(window_->isVisible());
  // The exit action takes the same close path, so the settings key gets written.
  EXPECT_TRUE(registry_->KeyExists(settings::kSettingsKey));
}

// A close requested during the login is only marked as pending and the window stays up. When the
// login returns, the close sequence runs once.
TEST_F(MainWindowTest, CloseDuringALoginWaitsForTheLoginToEnd) {
  Start();
  bool stillOpenDuringLogin = false;
  service_.duringLogin = [&] {
    // The user clicks the close box while the login waits on the network.
    window_->close();
    stillOpenDuringLogin = window_->isVisible();
    EXPECT_TRUE(cycle_->ClosePending());
  };
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);
  EXPECT_TRUE(stillOpenDuringLogin);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(registry_->KeyExists(settings::kSettingsKey));
  EXPECT_EQ(clock_.sleeps.size(), 1u) << "the close sequence runs once";
}

// The abort thrown after a close shows no warning box, but the message still reaches error.log and
// the settings are still written.
TEST_F(MainWindowTest, LoginGivenUpForACloseEndsWithoutAWarningBox) {
  Start();
  service_.duringLogin = [&] {
    window_->close();
    // What the network call does when the event pump reports the close.
    throw std::runtime_error("Operation aborted");
  };
  MessageBoxAnswerer user(QMessageBox::Ok);
  QTest::mouseClick(Child<QPushButton>("loginButton"), Qt::LeftButton);
  EXPECT_TRUE(user.shown.empty());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_NE(uitest::ReadFile(dir_.Path() / "error.log").find("Operation aborted"),
            std::string::npos);
  EXPECT_TRUE(registry_->KeyExists(settings::kSettingsKey));
}

// The factory ran once, but the window keeps no dialog after the aborted download, and no warning
// box appears.
TEST_F(MainWindowTest, ClosingWhileTheGameListDownloadsShowsNoDialogAndNoWarning) {
  Start();
  duringDownload_ = [&] {
    window_->close();
    throw std::runtime_error("Operation aborted");
  };
  MessageBoxAnswerer user(QMessageBox::Ok);
  ChooseGame(0);
  EXPECT_EQ(dialogsMade_, 1);
  EXPECT_EQ(window_->CurrentGameListDialog(), nullptr);
  EXPECT_TRUE(user.shown.empty());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(registry_->KeyExists(settings::kSettingsKey));
}

}  // namespace
}  // namespace kestrava
