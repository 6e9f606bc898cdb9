#pragma once

// MainWindow: the main window. A thin view over the broadcast cycle: the
// controls' values and the program's state live in the cycle's FormState;
// the widgets show them (Refresh) and hand every user action to the cycle's
// handler of that control, which runs it through the one exception hook.

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/ports.h"
#include "ui/busy_cursor.h"
#include "ui/layout.h"
#include "ui/qt_timer.h"
#include "ui/service_links.h"
#include "ui/status_text.h"
#include "ui/url_opener.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kestrava {

class BroadcastCycle;
struct FormState;
class FaqWindow;
class GameListDialog;
class AboutWindow;
class LinkLabel;

namespace ui {
class PreviewBox;
}

class MainWindow : public QMainWindow, public View {
  Q_OBJECT

 public:
  // Makes a new game list dialog owned by `owner`; its creation step
  // (the download) runs inside.
  using GameListFactory = std::function<GameListDialog*(QWidget* owner)>;

  static constexpr int kTimerIntervalMs = 30000;

  explicit MainWindow(ui::ServiceLinks links, int timerIntervalMs = kTimerIntervalMs);
  ~MainWindow() override;

  // The cycle timer, for the cycle's ports; the cycle is made after the window.
  Timer& CycleTimer() { return timer_; }
  void Attach(BroadcastCycle& cycle, GameListFactory gameListFactory);
  // Runs the start-up (OnCreate), shows the result, and shows the window
  // centred on its screen.
  void Start();

  void SetUrlOpener(ui::UrlOpener opener);
  void SetProcessExit(std::function<void(int)> exit) { exitProcess_ = std::move(exit); }

  // kestrava::View
  void Refresh() override;
  void StatusChanged(const std::string& text) override;
  void SetBusyCursor(bool busy) override;
  void ShowWarning(const std::string& text) override;
  bool AskYesNo(const std::string& text, const std::string& caption) override;
  void PreviewChanged() override;
  void OpenUrl(const std::string& url) override;
  void ExitProcess(int code) override;
  void OpenGameListDialog() override;
  void CloseWindow() override;

  // View-only handlers.
  void OnResize();
  void OnWebSiteChosen();
  void OnFaqChosen();
  void OnAboutChosen();

  // The open secondary windows (the opening pattern's references).
  GameListDialog* CurrentGameListDialog() const;
  FaqWindow* CurrentFaqWindow() const;
  AboutWindow* CurrentAboutWindow() const;

  const ui::ServiceLinks& Links() const { return links_; }
  bool BusyCursorShown() const { return busyCursor_.Shown(); }

  // The size this window had when first laid out: the client area of the
  // layout plus the menu bar.
  QSize InitialSize() const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // main_window_controls.cpp
  void BuildControls();
  void LayoutControls();
  // main_window_input.cpp
  void ConnectControls();
  void UserChangedQuality(int position);
  void UserChangedBrightness(int position);
  // main_window_menu.cpp
  void BuildMenu();
  // main_window_view.cpp
  void ShowGameSelector(const FormState& f);
  void ApplyWindowSize();

  // Runs a view-only handler as the cycle runs its own: errors go to the
  // exception hook.
  void Run(const std::function<void()>& handler);
  QSize PictureSize() const;
  // The preview's picture as the box reads it; see ui::PreviewBox::Source.
  std::optional<QImage> PreviewPicture() const;

  ui::ServiceLinks links_;
  ui::QtTimer timer_;
  double scale_ = 1.0;
  BroadcastCycle* cycle_ = nullptr;
  GameListFactory gameListFactory_;
  ui::UrlOpener opener_ = ui::OpenWithDesktop;
  std::function<void(int)> exitProcess_;
  ui::WindowBusyCursor busyCursor_{this};
  bool refreshing_ = false;

  QPointer<GameListDialog> gameListDialog_;
  QPointer<FaqWindow> faqWindow_;
  QPointer<AboutWindow> aboutWindow_;

  // The controls, named by what they show or do. Each object name is the
  // member's name without the trailing underscore.
  QWidget* client_ = nullptr;
  // Login, top left.
  QLabel* userNameLabel_ = nullptr;
  QLineEdit* userNameEdit_ = nullptr;
  QLabel* passwordLabel_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  QPushButton* loginButton_ = nullptr;
  LinkLabel* signUpLink_ = nullptr;
  // The game and the options.
  QLabel* gameLabel_ = nullptr;
  QComboBox* gameSelector_ = nullptr;
  QCheckBox* saveSettingsBox_ = nullptr;
  QCheckBox* captureModeBox_ = nullptr;
  QCheckBox* noSendBox_ = nullptr;
  LinkLabel* homePageLink_ = nullptr;
  // The sponsor links at the bottom left, each after its leading text.
  QLabel* sponsorHeading_ = nullptr;
  QLabel* sponsorCurrencyLead_ = nullptr;
  LinkLabel* sponsorCurrencyLink_ = nullptr;
  QLabel* sponsorGameLead_ = nullptr;
  LinkLabel* sponsorGameLink_ = nullptr;
  QLabel* sponsorCodeLead_ = nullptr;
  LinkLabel* sponsorCodeLink_ = nullptr;
  QLabel* tellAFriendLead_ = nullptr;
  LinkLabel* tellAFriendLink_ = nullptr;
  // Along the bottom.
  QLabel* awayLabel_ = nullptr;
  QLabel* messageLabel_ = nullptr;
  QLineEdit* messageEdit_ = nullptr;
  // The picture options.
  QGroupBox* pictureGroup_ = nullptr;
  ui::PreviewBox* preview_ = nullptr;
  QLabel* qualityCaption_ = nullptr;
  QLabel* qualityLabel_ = nullptr;  // " = " and the quality
  QLabel* brightnessCaption_ = nullptr;
  QSlider* qualitySlider_ = nullptr;
  QSlider* brightnessSlider_ = nullptr;
  ui::StatusText* statusText_ = nullptr;  // the status bar's one panel
  QAction* exitAction_ = nullptr;
  QAction* webSiteAction_ = nullptr;
  QAction* faqAction_ = nullptr;
  QAction* aboutAction_ = nullptr;

  // Where each control goes; the picture options' rows are relative to
  // their group.
  std::vector<ui::Placement> clientPlacements_;
  std::vector<ui::Placement> groupPlacements_;
};

}  // namespace kestrava
