#pragma once

// MainWindow: the main window. A thin view over the broadcast cycle: the
// controls' values and the program's state live in the cycle's FormState;
// the widgets show them (Refresh) and hand every user action to the cycle's
// handler of that control, which runs it through the one exception hook.

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

#include "app/ports.h"
#include "ui/qt_timer.h"
#include "ui/service_links.h"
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

  // Timer1, for the cycle's ports; the cycle is made after the window.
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
  bool BusyCursorShown() const { return busyCursor_; }

  // The size this window had when first laid out: the client area of the
  // layout plus the menu bar.
  QSize InitialSize() const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Placement {
    QWidget* widget;
    QRect laidOut;
    unsigned anchors;
    bool sizeToText;
    // A control that follows a text on the same row starts after that text
    // even when this font draws it wider than the layout's did.
    QWidget* after = nullptr;
  };

  void BuildControls();
  void BuildMenu();
  void LayoutControls();
  void Place(const std::vector<Placement>& placements, const QSize& growth);
  // Runs a view-only handler as the cycle runs its own: errors go to the
  // exception hook.
  void Run(const std::function<void()>& handler);
  void UserChangedQuality(int position);
  void UserChangedBrightness(int position);
  void ApplyWindowSize();
  QSize PictureSize() const;

  ui::ServiceLinks links_;
  ui::QtTimer timer_;
  double scale_ = 1.0;
  BroadcastCycle* cycle_ = nullptr;
  GameListFactory gameListFactory_;
  ui::UrlOpener opener_ = ui::OpenWithDesktop;
  std::function<void(int)> exitProcess_;
  bool busyCursor_ = false;
  bool refreshing_ = false;

  QPointer<GameListDialog> gameListDialog_;
  QPointer<FaqWindow> faqWindow_;
  QPointer<AboutWindow> aboutWindow_;

  // Controls, named as in the layout.
  QWidget* client_ = nullptr;
  QLabel* label2_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QLabel* label9_ = nullptr;
  QLineEdit* edit3_ = nullptr;
  QPushButton* button1_ = nullptr;
  LinkLabel* proUrlLabel5_ = nullptr;
  QLabel* label5_ = nullptr;
  QComboBox* gl_ = nullptr;
  QCheckBox* checkBox1_ = nullptr;
  QCheckBox* checkBox2_ = nullptr;
  QCheckBox* checkBox3_ = nullptr;
  LinkLabel* proUrlLabel6_ = nullptr;
  QLabel* label12_ = nullptr;
  QLabel* label10_ = nullptr;
  LinkLabel* proUrlLabel2_ = nullptr;
  QLabel* label11_ = nullptr;
  LinkLabel* proUrlLabel3_ = nullptr;
  QLabel* proLabel1_ = nullptr;
  LinkLabel* proUrlLabel4_ = nullptr;
  QLabel* label8_ = nullptr;
  LinkLabel* proUrlLabel1_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label6_ = nullptr;
  QLineEdit* edit2_ = nullptr;
  QGroupBox* groupBox1_ = nullptr;
  ui::PreviewBox* image3_ = nullptr;
  QLabel* label4_ = nullptr;
  QLabel* label7_ = nullptr;
  QLabel* label3_ = nullptr;
  QSlider* trackBar2_ = nullptr;
  QSlider* trackBar_ = nullptr;
  QLabel* sb_ = nullptr;  // the status bar's one panel
  QAction* exit1_ = nullptr;
  QAction* webSite1_ = nullptr;
  QAction* faq1_ = nullptr;
  QAction* about2_ = nullptr;

  std::vector<Placement> clientPlacements_;
  std::vector<Placement> groupPlacements_;
};

}  // namespace kestrava
