// The anchoring of controls and the preview's stretch rule, as pure
// functions of the sizes involved, and the placing of real controls, whose
// texts this desktop's font may draw wider than the layout's did.

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "ui/layout.h"

namespace kestrava::ui {
namespace {

// Combines an anchor set and a window growth, negative when the window shrinks, with the rectangle
// expected for the control laid out at (10, 20) 30 x 40.
struct AnchorCase {
  const char* name;
  unsigned anchors;
  QSize growth;
  QRect expected;  // for a control laid out at (10, 20) 30 x 40
};

class AnchoredTest : public ::testing::TestWithParam<AnchorCase> {};

// Worked values with a growth of (100, 50): left-bottom moves y from 20 to 70; right-bottom moves
// x to 110 and y to 70; all edges widen the control to 130 x 90. A growth of (-100, -100) would
// give a size of -70 x -60, which is clamped to 0 x 0. Left-bottom shrunk by 15 moves y up to 5.
TEST_P(AnchoredTest, FollowsTheAnchoredEdges) {
  const AnchorCase& c = GetParam();
  EXPECT_EQ(Anchored(QRect(10, 20, 30, 40), c.anchors, c.growth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Anchors, AnchoredTest,
    ::testing::Values(
        AnchorCase{"LeftTopStays", kAnchorLeftTop, QSize(100, 50), QRect(10, 20, 30, 40)},
        AnchorCase{"LeftBottomMovesDown", kAnchorLeftBottom, QSize(100, 50), QRect(10, 70, 30, 40)},
        AnchorCase{"LeftBottomMovesUpWhenShrunk", kAnchorLeftBottom, QSize(-60, -15),
                   QRect(10, 5, 30, 40)},
        AnchorCase{"AllEdgesGrow", kAnchorAll, QSize(100, 50), QRect(10, 20, 130, 90)},
        AnchorCase{"AllEdgesNeverBelowZero", kAnchorAll, QSize(-100, -100), QRect(10, 20, 0, 0)},
        AnchorCase{"RightBottomMoves", kAnchorRightBottom, QSize(100, 50), QRect(110, 70, 30, 40)}),
    [](const auto& param) { return std::string(param.param.name); });

// Gives a picture size, a preview size and whether the preview should stretch the picture.
struct StretchCase {
  const char* name;
  QSize picture;
  QSize preview;
  bool stretch;
};

class StretchRuleTest : public ::testing::TestWithParam<StretchCase> {};

// The cases turn stretching off only when the picture is strictly smaller than the preview in both
// width and height. A picture with zero width or height, or one matching a side, keeps stretching
// on.
TEST_P(StretchRuleTest, StretchesUnlessThePreviewIsTallerAndWider) {
  const StretchCase& c = GetParam();
  EXPECT_EQ(PreviewStretches(c.picture, c.preview), c.stretch);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, StretchRuleTest,
    ::testing::Values(StretchCase{"NoPictureYet", QSize(0, 0), QSize(373, 283), true},
                      StretchCase{"PictureWithoutRows", QSize(50, 0), QSize(373, 283), true},
                      StretchCase{"PictureTaller", QSize(100, 300), QSize(373, 283), true},
                      StretchCase{"SameHeight", QSize(100, 283), QSize(373, 283), true},
                      StretchCase{"PictureWider", QSize(400, 100), QSize(373, 283), true},
                      StretchCase{"SameWidth", QSize(373, 100), QSize(373, 283), true},
                      StretchCase{"PreviewTallerAndWider", QSize(372, 282), QSize(373, 283),
                                  false}),
    [](const auto& param) { return std::string(param.param.name); });

// Gives the tested controls a shared parent. The controls are locals of each test body, so they
// are destroyed before this fixture member.
class PlaceTest : public ::testing::Test {
 protected:
  QWidget parent_;
};

// Each rectangle is scaled by 2.0 and then moved by the growth (7, 5) according to its anchors.
// The edit's (10, 20, 30, 21) becomes (20, 40, 60, 42), and left-bottom adds 5 to y. The label's
// origin (40, 50) becomes (80, 100), and right-bottom adds both, giving (87, 105). The label's
// true flag takes its size hint instead of 0 x 0.
TEST_F(PlaceTest, ScalesTheLayoutThenMovesByTheGrowth) {
  QLineEdit edit(&parent_);
  QLabel label(QStringLiteral("Quality/Size"), &parent_);
  Place({{&edit, QRect(10, 20, 30, 21), kAnchorLeftBottom, false},
         {&label, QRect(40, 50, 0, 0), kAnchorRightBottom, true}},
        2.0, QSize(7, 5));
  EXPECT_EQ(edit.geometry(), QRect(20, 45, 60, 42));
  EXPECT_EQ(label.geometry(), QRect(QPoint(87, 105), label.sizeHint()));
}

// With sizing off, a label narrower than its text is widened to its size hint's width and keeps
// its height of 20. The 900-wide label and the line edit keep their laid-out widths, even though
// the edit's text is longer.
TEST_F(PlaceTest, ALabelIsNeverNarrowerThanItsTextOtherControlsKeepTheirWidth) {
  const QString text = QStringLiteral("Message to  send with next pic upload:");
  QLabel narrow(text, &parent_);
  QLabel wide(text, &parent_);
  QLineEdit edit(text, &parent_);
  Place({{&narrow, QRect(0, 0, 20, 20), kAnchorLeftTop, false},
         {&wide, QRect(0, 30, 900, 20), kAnchorLeftTop, false},
         {&edit, QRect(0, 60, 20, 21), kAnchorLeftTop, false}},
        1.0, QSize());
  EXPECT_EQ(narrow.geometry(), QRect(0, 0, narrow.sizeHint().width(), 20));
  EXPECT_EQ(wide.geometry(), QRect(0, 30, 900, 20));
  EXPECT_EQ(edit.geometry(), QRect(0, 60, 20, 21));
}

// Describes a leading label, a follower placed after it, the follower's laid-out left edge, and
// whether that edge should survive placement.
struct FollowerCase {
  const char* name;
  const char* lead;
  const char* follower;
  int laidOutLeft;  // the follower's; the lead starts at 8
  bool keepsItsPlace;
};

class PlaceFollowerTest : public PlaceTest, public ::testing::WithParamInterface<FollowerCase> {};

// The follower is listed with &lead as its fifth field. It must start at or after the end of the
// lead's trimmed text plus one blank, past the lead's right edge, and never left of its laid-out
// x. Where the layout already leaves room, as at x 300, it stays exactly there.
TEST_P(PlaceFollowerTest, StartsAfterTheLeadingTextAndOneBlank) {
  const FollowerCase& c = GetParam();
  QLabel lead(QLatin1String(c.lead), &parent_);
  QLabel follower(QLatin1String(c.follower), &parent_);
  Place({{&lead, QRect(8, 0, 0, 0), kAnchorLeftTop, true},
         {&follower, QRect(c.laidOutLeft, 0, 0, 0), kAnchorLeftTop, true, &lead}},
        1.0, QSize());
  const QFontMetrics metrics(lead.font());
  // A follower whose text starts with a blank brings its own.
  const int blank = c.follower[0] == ' ' ? 0 : metrics.horizontalAdvance(QLatin1Char(' '));
  // trimmed() drops the trailing blank of "Need in game ", so a blank is still required after the
  // last word.
  const int textEnd = lead.x() + metrics.horizontalAdvance(lead.text().trimmed());
  EXPECT_GE(follower.x(), textEnd + blank);
  EXPECT_GE(follower.x(), lead.geometry().right() + 1) << "overlaps the leading label";
  EXPECT_GE(follower.x(), c.laidOutLeft);
  if (c.keepsItsPlace) {
    EXPECT_EQ(follower.x(), c.laidOutLeft);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PlaceFollowerTest,
    ::testing::Values(FollowerCase{"RoomyLayoutKeepsItsPlace", "Code", "Link", 300, true},
                      FollowerCase{"LeadEndingInABlank", "Need in game ", "Currency?", 20, false},
                      FollowerCase{"LeadWithoutABlank", "Become a Star:", "Tell a Friend!", 20,
                                   false},
                      FollowerCase{"FollowerWithItsOwnBlank", "Quality/Size", " = 30", 20, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kestrava::ui
