// The main window's menu and the view-only handlers behind its items: the
// service's home page, and the FAQ and About windows, each opened with the
// opening pattern.

#include "ui/main_window.h"

#include <QAction>
#include <QMenuBar>

#include "app/cycle.h"
#include "ui/about_window.h"
#include "ui/faq_window.h"
#include "ui/qt_text.h"
#include "ui/secondary_window.h"

namespace kestrava {

void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("mainMenu"));
  QMenu* fileMenu = bar->addMenu(QStringLiteral("&File"));
  fileMenu->setObjectName(QStringLiteral("fileMenu"));
  // The top-level items carry their shortcuts, as the layout has them; an
  // item without a click operation does nothing when its shortcut is used.
  fileMenu->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  exitAction_ = fileMenu->addAction(QStringLiteral("E&xit"));
  exitAction_->setObjectName(QStringLiteral("exitAction"));
  connect(exitAction_, &QAction::triggered, this, [this] {
    if (cycle_ != nullptr) {
      cycle_->OnExitChosen();
    } else {
      close();
    }
  });

  QMenu* helpMenu = bar->addMenu(QStringLiteral("&Help"));
  helpMenu->setObjectName(QStringLiteral("helpMenu"));
  helpMenu->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
  webSiteAction_ = helpMenu->addAction(links_.webAddress);
  webSiteAction_->setObjectName(QStringLiteral("webSiteAction"));
  connect(webSiteAction_, &QAction::triggered, this, [this] { OnWebSiteChosen(); });
  faqAction_ = helpMenu->addAction(QStringLiteral("&FAQ"));
  faqAction_->setObjectName(QStringLiteral("faqAction"));
  connect(faqAction_, &QAction::triggered, this, [this] { OnFaqChosen(); });
  aboutAction_ = helpMenu->addAction(QStringLiteral("&About"));
  aboutAction_->setObjectName(QStringLiteral("aboutAction"));
  connect(aboutAction_, &QAction::triggered, this, [this] { OnAboutChosen(); });
}

void MainWindow::OnWebSiteChosen() {
  Run([this] { OpenUrl(ui::FromQt(links_.homePage)); });
}

void MainWindow::OnFaqChosen() {
  Run([this] { ui::OpenSecondary(faqWindow_, [this] { return new FaqWindow(this); }); });
}

void MainWindow::OnAboutChosen() {
  Run([this] {
    ui::OpenSecondary(aboutWindow_, [this] { return new AboutWindow(this, links_, opener_); });
  });
}

FaqWindow* MainWindow::CurrentFaqWindow() const {
  return faqWindow_.data();
}
AboutWindow* MainWindow::CurrentAboutWindow() const {
  return aboutWindow_.data();
}

}  // namespace kestrava
