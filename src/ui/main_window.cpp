// The main window's life: construction, the start-up, the window's own
// events (resize, activation, close) and how its handlers reach the cycle.
// The controls, their wiring, the menu and the View methods have files of
// their own (main_window_*.cpp).

#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "app/cycle.h"
#include "ui/game_list_dialog.h"
#include "ui/link_label.h"
#include "ui/preview_box.h"

namespace kestrava {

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
  setFont(ui::WindowFont(11, scale_));
  BuildControls();
  ConnectControls();
  BuildMenu();
  setMinimumSize(ui::Scaled(kMinWindowWidth, scale_), ui::Scaled(kMinWindowHeight, scale_));
  resize(InitialSize());
  LayoutControls();
  // The cycle timer runs from creation; the start-up's option rule decides
  // from then.
  timer_.SetEnabled(true);
}

MainWindow::~MainWindow() {
  timer_.SetEnabled(false);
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

GameListDialog* MainWindow::CurrentGameListDialog() const {
  return gameListDialog_.data();
}

QSize MainWindow::PictureSize() const {
  if (cycle_ == nullptr || !cycle_->Form().preview) return QSize(0, 0);
  return QSize(cycle_->Form().preview->width, cycle_->Form().preview->height);
}

void MainWindow::OnResize() {
  if (cycle_ == nullptr) return;
  FormState& f = cycle_->Form();
  f.previewStretch = ui::PreviewStretches(PictureSize(), preview_->size());
  preview_->SetStretch(f.previewStretch);
  f.windowWidth = width();
  f.windowHeight = height();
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
