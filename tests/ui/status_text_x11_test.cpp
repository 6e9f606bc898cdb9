// The main window's status panel draws a status, pixel for pixel, as the
// plain label it replaces drew it in the status bar, and shows it before the
// call that set it returns. The reference is a window with such a label in
// its status bar, of the same font, width and status bar height, beside the
// main window; both status bars are read back from the screen of a private X
// server.

#include "ui/status_text.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <memory>
#include <string>

#include "settings/stored_settings.h"
#include "support/ui/on_screen.h"
#include "ui/main_window.h"
#include "ui/service_links.h"

namespace kestrava {
namespace {

using testsupport::OnScreen;

// The status texts of a tick in local capture mode, in their order.
const char* const kTickTexts[] = {"Grabbing Pic", "Saving JPEG",
                                  "Waiting for next capture in 30 secs"};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class StatusTextX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<MainWindow>(ui::MakeServiceLinks(QStringLiteral("service.test")));
    window_->move(0, 0);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    panel_ = window_->findChild<ui::StatusText*>(QStringLiteral("statusText"));
    ASSERT_NE(panel_, nullptr);

    // The status bar as the main window built it with a label.
    reference_.setFont(window_->font());
    label_ = new QLabel(reference_.statusBar());
    reference_.statusBar()->addWidget(label_, 1);
    reference_.statusBar()->setFixedHeight(window_->statusBar()->height());
    reference_.setMinimumSize(window_->minimumSize());
    reference_.move(window_->width() + 40, 0);
    reference_.resize(window_->size());
    reference_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reference_));
    Settle();
  }

  // Lets both windows lay themselves out and paint what is pending.
  static void Settle() { QTest::qWait(50); }

  void ResizeBoth(int width) {
    window_->resize(width, window_->height());
    reference_.resize(width, reference_.height());
    reference_.move(width + 40, 0);
    Settle();
  }

  // The label shows `text` as it does after its status bar has laid itself
  // out again, on the screen.
  void ShowInReference(const QString& text) {
    label_->setText(text);
    Settle();
    label_->repaint();
  }

  // Both status bars on the screen now, without letting events run first.
  ::testing::AssertionResult LooksAsTheLabel() {
    if (panel_->geometry() != label_->geometry()) {
      return ::testing::AssertionFailure() << "the panel lies at " << Describe(panel_->geometry())
                                           << ", the label at " << Describe(label_->geometry());
    }
    const QImage shown = OnScreen(window_->statusBar());
    const QImage expected = OnScreen(reference_.statusBar());
    if (shown.size() != expected.size()) {
      return ::testing::AssertionFailure() << "the status bars differ in size";
    }
    if (!HasText(expected)) return ::testing::AssertionFailure() << "the label shows no text";
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if (shown.pixel(x, y) == expected.pixel(x, y)) continue;
        if (differing++ == 0) first = QPoint(x, y);
      }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at " << first.x() << "," << first.y();
  }

  // Text draws several colours into the label's part of the status bar.
  bool HasText(const QImage& statusBar) const {
    const QRect area = label_->geometry();
    const QRgb background = statusBar.pixel(area.topLeft());
    int others = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= std::min(area.right(), statusBar.width() - 1); ++x) {
        if (statusBar.pixel(x, y) != background) ++others;
      }
    }
    return others > 20;
  }

  static std::string Describe(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
  }

  std::unique_ptr<MainWindow> window_;
  ui::StatusText* panel_ = nullptr;
  QMainWindow reference_;
  QLabel* label_ = nullptr;
};

struct StatusCase {
  const char* name;
  QString text;
  // The window's width; 0 keeps the size it starts with.
  int width = 0;
};

class StatusTextDrawing : public StatusTextX11Test,
                          public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTextDrawing, ShowsAtOnceAsTheLabelDrewIt) {
  const StatusCase& c = GetParam();
  if (c.width > 0) ResizeBoth(c.width);
  ShowInReference(c.text);
  window_->StatusChanged(c.text.toStdString());
  EXPECT_TRUE(LooksAsTheLabel()) << "at once";
  EXPECT_EQ(panel_->Text(), c.text);

  Settle();
  reference_.repaint();
  EXPECT_TRUE(LooksAsTheLabel()) << "once the windows have handled their events";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusTextDrawing,
    ::testing::Values(
        StatusCase{"GrabbingPic", QStringLiteral("Grabbing Pic")},
        StatusCase{"SavingJpeg", QStringLiteral("Saving JPEG")},
        StatusCase{"WaitingForNextCapture", QStringLiteral("Waiting for next capture in 30 secs")},
        // The longest statuses, in a wide and in the narrowest window.
        StatusCase{"Authenticated",
                   QStringLiteral("User has authenticated -- Preparing to capture in 30 seconds"),
                   620},
        StatusCase{"AuthenticatedNarrowest",
                   QStringLiteral("User has authenticated -- Preparing to capture in 30 seconds"),
                   settings::kMinWindowWidth},
        StatusCase{"ErrorNarrowest",
                   QStringLiteral("There has been an error, logging and trying to correct.."),
                   settings::kMinWindowWidth},
        // Longer than the narrowest status bar: cut at its end.
        StatusCase{"LongerThanTheBar",
                   QStringLiteral("There has been an error, logging and trying to correct.. "
                                  "There has been an error, Trying to restart capture.."),
                   settings::kMinWindowWidth},
        // Texts that the label lays out in other ways than one plain line.
        StatusCase{"RightToLeft", QString::fromUtf8("\xd7\x9e\xd7\xa6\xd7\x9c\xd7\x9d "
                                                    "\xd7\xaa\xd7\x9e\xd7\x95\xd7\xa0\xd7\x94")},
        StatusCase{"Tab", QStringLiteral("Saving\tJPEG")},
        StatusCase{"LineBreak", QStringLiteral("Saving\nJPEG")}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(StatusTextX11Test, TheTicksTextsLookTheSameEveryTimeAndInAnotherFont) {
  for (int round = 0; round < 3; ++round) {
    if (round == 2) {
      // The lines kept for the texts were laid out in the old font.
      QFont bold = window_->font();
      bold.setBold(true);
      window_->setFont(bold);
      reference_.setFont(bold);
      Settle();
    }
    for (const char* text : kTickTexts) {
      ShowInReference(QString::fromLatin1(text));
      window_->StatusChanged(text);
      EXPECT_TRUE(LooksAsTheLabel()) << text << " in round " << round;
    }
  }
}

TEST_F(StatusTextX11Test, AStatusAlreadyShownIsNotPaintedAgain) {
  PaintCounter counter(panel_);
  window_->StatusChanged("Saving JPEG");
  EXPECT_EQ(counter.paints, 1) << "painted at once";
  window_->StatusChanged("Saving JPEG");
  EXPECT_EQ(counter.paints, 1) << "the same text again";

  window_->StatusChanged("Waiting for next capture in 30 secs");
  window_->StatusChanged("Saving JPEG");
  EXPECT_EQ(counter.paints, 3) << "a change back";
  ShowInReference(QStringLiteral("Saving JPEG"));
  EXPECT_TRUE(LooksAsTheLabel());
}

TEST_F(StatusTextX11Test, ANewStatusPaintsNothingElse) {
  // Neither under the panel at once nor after a new layout later.
  PaintCounter statusBar(window_->statusBar());
  PaintCounter panel(panel_);
  for (const char* text : kTickTexts) window_->StatusChanged(text);
  Settle();
  EXPECT_EQ(panel.paints, 3);
  EXPECT_EQ(statusBar.paints, 0);
}

TEST_F(StatusTextX11Test, AScreenReaderReadsTheStatusAsALabel) {
  window_->StatusChanged("Grabbing Pic");
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(panel_);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->role(), QAccessible::StaticText);
  EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Grabbing Pic"));
  window_->StatusChanged("Saving JPEG");
  EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Saving JPEG"));
}

TEST_F(StatusTextX11Test, ANewTextNothingPaintedYetIsPaintedAtOnce) {
  // Set for the next paint only, as a refresh of the window does.
  panel_->SetText(QStringLiteral("Grabbing Pic"));
  PaintCounter counter(panel_);
  window_->StatusChanged("Grabbing Pic");
  EXPECT_EQ(counter.paints, 1);
  ShowInReference(QStringLiteral("Grabbing Pic"));
  EXPECT_TRUE(LooksAsTheLabel());
}

}  // namespace
}  // namespace kestrava
