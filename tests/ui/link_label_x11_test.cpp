// The link label under a real pointer: Qt on a private X server, the
// pointer moved and its button held by xdotool, as a person's hand would.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QTest>
#include <string>
#include <vector>

#include "ui/link_label.h"

namespace kestrava {
namespace {

const QColor kBlue(Qt::blue);
const QColor kRed(Qt::red);

// xdotool acts on the display of $DISPLAY, the private one.
bool Xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

class LinkLabelX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.setGeometry(100, 100, 200, 100);
    label_->setGeometry(10, 10, 80, 14);
    label_->SetOpener([this](const QString& target) { opened_.push_back(target); });
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }

  // Moves the real pointer to a point of the label's own coordinates.
  bool PointerTo(QPoint onLabel) {
    const QPoint at = label_->mapToGlobal(onLabel);
    return Xdotool("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()));
  }
  bool ShowsWithin(const QColor& color) {
    return QTest::qWaitFor([&] { return label_->TextColor() == color; }, 5000);
  }

  QWidget host_;
  LinkLabel* label_ = new LinkLabel(QStringLiteral("Caption"), &host_);
  std::vector<QString> opened_;
};

TEST_F(LinkLabelX11Test, DraggingOffWithTheButtonHeldRestoresTheColourAndOpensNothing) {
  ASSERT_TRUE(PointerTo(QPoint(20, 7)));
  ASSERT_TRUE(Xdotool("mousedown 1"));
  ASSERT_TRUE(ShowsWithin(kRed));

  ASSERT_TRUE(PointerTo(QPoint(140, 50)));  // beside the label, still in the window
  EXPECT_TRUE(ShowsWithin(kBlue)) << "off the label while the button is held";
  ASSERT_TRUE(PointerTo(QPoint(40, 7)));
  EXPECT_TRUE(ShowsWithin(kRed)) << "back on it";
  ASSERT_TRUE(PointerTo(QPoint(400, 300)));  // out of the window too
  EXPECT_TRUE(ShowsWithin(kBlue));

  ASSERT_TRUE(Xdotool("mouseup 1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !label_->Pressed(); }, 5000));
  EXPECT_EQ(label_->TextColor(), kBlue);
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace kestrava
