// The anchoring of controls and the preview's stretch rule, as pure
// functions of the sizes involved.

#include <gtest/gtest.h>

#include "ui/layout.h"

namespace kestrava::ui {
namespace {

struct AnchorCase {
  const char* name;
  unsigned anchors;
  QSize growth;
  QRect expected;  // for a control laid out at (10, 20) 30 x 40
};

class AnchoredTest : public ::testing::TestWithParam<AnchorCase> {};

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

struct StretchCase {
  const char* name;
  QSize picture;
  QSize preview;
  bool stretch;
};

class StretchRuleTest : public ::testing::TestWithParam<StretchCase> {};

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

}  // namespace
}  // namespace kestrava::ui
