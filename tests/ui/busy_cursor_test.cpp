// The hourglass of one window: over the window and every control in it with
// a pointer of its own, also controls made or changed after it first showed,
// and never over the windows it owns.

#include "ui/busy_cursor.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestrava {
namespace {

// Builds window_, holding panel_, holding edit_ and link_. edit_ keeps a line edit's own text beam
// and link_ gets a hand, so controls with pointers of their own and one without all sit under the
// window.
class BusyCursorTest : public ::testing::Test {
 protected:
  BusyCursorTest() {
    auto* layout = new QVBoxLayout(&window_);
    layout->addWidget(panel_);
    new QVBoxLayout(panel_);
    // Adding through the layout makes panel_ the parent and owner of edit_ and link_.
    panel_->layout()->addWidget(edit_);
    link_->setCursor(Qt::PointingHandCursor);
    panel_->layout()->addWidget(link_);
    window_.show();
  }

  static Qt::CursorShape Shape(const QWidget* widget) { return widget->cursor().shape(); }

  QWidget window_;
  QWidget* panel_ = new QWidget(&window_);
  QLineEdit* edit_ = new QLineEdit;  // a text beam of its own
  QLabel* link_ = new QLabel(QStringLiteral("link"));
  // Declared last, so it is made after the widgets it covers and destroyed before them.
  ui::WindowBusyCursor busy_{&window_};
};

TEST_F(BusyCursorTest, CoversTheWindowAndItsOwnPointersAndGivesThemBack) {
  // Two rounds check that Hide leaves nothing behind that would spoil the next Show.
  for (int round = 0; round < 2; ++round) {
    busy_.Show();
    EXPECT_TRUE(busy_.Shown());
    EXPECT_EQ(Shape(&window_), Qt::WaitCursor) << round;
    EXPECT_EQ(Shape(edit_), Qt::WaitCursor) << round;
    EXPECT_EQ(Shape(link_), Qt::WaitCursor) << round;
    // Only the window and controls with their own pointer get the hourglass; panel_ inherits it
    // from the window.
    EXPECT_FALSE(panel_->testAttribute(Qt::WA_SetCursor)) << "shows the window's";

    busy_.Hide();
    EXPECT_FALSE(busy_.Shown());
    EXPECT_EQ(Shape(&window_), Qt::ArrowCursor) << round;
    EXPECT_EQ(Shape(edit_), Qt::IBeamCursor) << round;
    EXPECT_EQ(Shape(link_), Qt::PointingHandCursor) << round;
  }
}

TEST_F(BusyCursorTest, AControlMadeUnderTheHourglassTakesItTillItGoes) {
  busy_.Show();
  auto* later = new QLineEdit(panel_);
  auto* nested = new QWidget(panel_);
  auto* deeper = new QLabel(QStringLiteral("deeper"), nested);
  // The pointer is set after Show, yet the hourglass still shows and the hand comes back on Hide.
  deeper->setCursor(Qt::PointingHandCursor);
  EXPECT_EQ(Shape(later), Qt::WaitCursor);
  EXPECT_EQ(Shape(deeper), Qt::WaitCursor);

  busy_.Hide();
  EXPECT_EQ(Shape(later), Qt::IBeamCursor);
  EXPECT_EQ(Shape(deeper), Qt::PointingHandCursor);
}

TEST_F(BusyCursorTest, ControlsMadeOrMovedInBetweenAreCoveredTheNextTime) {
  busy_.Show();
  busy_.Hide();
  auto* later = new QLineEdit(panel_);
  QWidget elsewhere;
  auto* moved = new QLabel(QStringLiteral("moved"), &elsewhere);
  moved->setCursor(Qt::PointingHandCursor);
  // Reparenting also means that the destruction of elsewhere does not delete moved.
  moved->setParent(panel_);

  busy_.Show();
  EXPECT_EQ(Shape(later), Qt::WaitCursor);
  EXPECT_EQ(Shape(moved), Qt::WaitCursor);
  busy_.Hide();
  EXPECT_EQ(Shape(later), Qt::IBeamCursor);
  EXPECT_EQ(Shape(moved), Qt::PointingHandCursor);
}

TEST_F(BusyCursorTest, APointerChangedUnderTheHourglassIsTheOneGivenBack) {
  QLabel* dropping = new QLabel(QStringLiteral("dropping"), panel_);
  dropping->setCursor(Qt::PointingHandCursor);
  busy_.Show();
  // Changes made while the hourglass shows are remembered instead of shown.
  link_->setCursor(Qt::CrossCursor);
  // An unset made under the hourglass holds after Hide too.
  dropping->unsetCursor();
  EXPECT_EQ(Shape(link_), Qt::WaitCursor) << "a new pointer stays under the hourglass";
  EXPECT_FALSE(dropping->testAttribute(Qt::WA_SetCursor));

  busy_.Hide();
  EXPECT_EQ(Shape(link_), Qt::CrossCursor);
  EXPECT_FALSE(dropping->testAttribute(Qt::WA_SetCursor)) << "shows the window's arrow";

  // Changed while no hourglass shows: the next one gives that one back.
  link_->setCursor(Qt::SizeAllCursor);
  busy_.Show();
  EXPECT_EQ(Shape(link_), Qt::WaitCursor);
  busy_.Hide();
  EXPECT_EQ(Shape(link_), Qt::SizeAllCursor);
}

TEST_F(BusyCursorTest, OwnedWindowsKeepTheirPointers) {
  // A QDialog with a parent is a window of its own, so neither the one made before Show nor the
  // one made during it gets the hourglass.
  QDialog before(&window_);
  auto* beforeEdit = new QLineEdit(&before);
  busy_.Show();
  QDialog during(&window_);
  auto* duringEdit = new QLineEdit(&during);

  EXPECT_FALSE(before.testAttribute(Qt::WA_SetCursor));
  EXPECT_FALSE(during.testAttribute(Qt::WA_SetCursor));
  EXPECT_EQ(Shape(beforeEdit), Qt::IBeamCursor);
  EXPECT_EQ(Shape(duringEdit), Qt::IBeamCursor);
  busy_.Hide();
  EXPECT_EQ(Shape(beforeEdit), Qt::IBeamCursor);
  EXPECT_EQ(Shape(duringEdit), Qt::IBeamCursor);
}

}  // namespace
}  // namespace kestrava
