// The preview draws its picture once at its own size and copies that
// drawing to the screen. What reaches the screen must be, pixel for pixel,
// what painting the whole picture straight into the window gives: the
// reference below paints it so, side by side with the preview, and both are
// read back from the screen of a private X server. The box gets the picture
// as the window hands it over, in the frame's 32-bit layout; the reference
// paints it as 3 bytes a pixel, as a grabbed frame once was, so the test also
// holds that the layout does not change what the user sees.

#include "ui/preview_box.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <cstdint>
#include <optional>

#include "support/ui/on_screen.h"

namespace kestrava {
namespace {

using testsupport::OnScreen;

// `picture` as a grabbed frame comes to the box: the server leaves the
// fourth byte of each pixel as it pleases, so it holds junk here.
QImage FrameAsTheServerLeavesIt(const QImage& picture) {
  QImage frame = ui::ToFramePicture(picture);
  for (int y = 0; y < frame.height(); ++y) {
    uchar* row = frame.scanLine(y);
    for (int x = 0; x < frame.width(); ++x) row[4 * x + 3] = static_cast<uchar>(x * 31 + y * 17);
  }
  return frame;
}

// The window under both boxes: a pattern no box paints, so that a part of a
// box that shows neither the picture nor the window stands out.
class PatternedWindow : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter painter(this);
    for (int y = 0; y < height(); y += 8) {
      for (int x = 0; x < width(); x += 8) {
        painter.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(230, 40, 200) : QColor(20, 90, 30));
      }
    }
  }
};

// The picture painted into the window at every paint, scaled to the box
// with smooth scaling or drawn 1:1 from the top-left corner.
class PaintedPicture : public QWidget {
 public:
  using QWidget::QWidget;
  QImage picture;
  bool stretch = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (stretch) {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.drawImage(rect(), picture);
    } else {
      painter.drawImage(QPoint(0, 0), picture);
    }
  }
};

// A grabbed frame's kind of picture: 3 bytes a pixel, gradients, hard edges
// and fine noise, so every way of scaling it shows.
int Colours(const QImage& image) {
  QSet<QRgb> seen;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
  }
  return static_cast<int>(seen.size());
}

QImage Picture(QSize size) {
  QImage picture(size, QImage::Format_BGR888);
  std::uint32_t noise = 12345;
  for (int y = 0; y < size.height(); ++y) {
    uchar* row = picture.scanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      noise = noise * 1664525u + 1013904223u;
      const bool block = ((x / 37) + (y / 23)) % 4 == 0;
      row[3 * x] = block ? 20 : static_cast<uchar>(x * 255 / size.width());
      row[3 * x + 1] = block ? 220 : static_cast<uchar>(y * 255 / size.height());
      row[3 * x + 2] = static_cast<uchar>((noise >> 24) & 0x3f) + (block ? 150 : 60);
    }
  }
  return picture;
}

class PreviewBoxX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.setGeometry(0, 0, 1000, 700);
    preview_->move(10, 10);
    // Beside it, on the same background: 496 pixels on, a whole number of
    // the pattern's 16-pixel periods.
    reference_->move(506, 10);
    preview_->SetSource([this]() -> std::optional<QImage> {
      if (gone_) return std::nullopt;
      return picture_;
    });
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }

  void Show(const QImage& picture, QSize box, bool stretch) {
    picture_ = FrameAsTheServerLeavesIt(picture);
    reference_->picture = picture;
    reference_->stretch = stretch;
    reference_->resize(box);
    reference_->update();
    preview_->resize(box);
    preview_->SetStretch(stretch);
    preview_->PictureChanged();
  }

  // Both boxes painted now and read back from the screen; `picture` says
  // whether a picture must be there, so that two empty boxes never pass.
  ::testing::AssertionResult LooksAsPaintedStraight(bool picture = true) {
    // repaint() paints at once and hands the pixels to the server, whose
    // answer to the screen read comes after it.
    preview_->repaint();
    reference_->repaint();
    return LooksTheSame(picture);
  }

  // Both boxes read back from the screen as they are.
  ::testing::AssertionResult LooksTheSame(bool picture) {
    const QImage shown = OnScreen(preview_);
    const QImage expected = OnScreen(reference_);
    if (picture && Colours(shown) < 16) {
      return ::testing::AssertionFailure() << "the preview shows no picture";
    }
    if (shown == expected) return ::testing::AssertionSuccess();
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < std::min(shown.height(), expected.height()); ++y) {
      for (int x = 0; x < std::min(shown.width(), expected.width()); ++x) {
        if (shown.pixel(x, y) == expected.pixel(x, y)) continue;
        if (differing++ == 0) first = QPoint(x, y);
      }
    }
    return ::testing::AssertionFailure()
           << differing << " pixels differ, the first at " << first.x() << "," << first.y()
           << "; sizes " << shown.width() << "x" << shown.height() << " and " << expected.width()
           << "x" << expected.height();
  }

  PatternedWindow host_;
  ui::PreviewBox* preview_ = new ui::PreviewBox(&host_);
  PaintedPicture* reference_ = new PaintedPicture(&host_);
  QImage picture_;
  bool gone_ = false;
};

struct DrawingCase {
  const char* name;
  QSize picture;
  QSize box;
  bool stretch;
};

class PreviewBoxDrawing : public PreviewBoxX11Test,
                          public ::testing::WithParamInterface<DrawingCase> {};

TEST_P(PreviewBoxDrawing, LooksAsThePicturePaintedStraightIntoTheWindow) {
  const DrawingCase& c = GetParam();
  Show(Picture(c.picture), c.box, c.stretch);
  EXPECT_TRUE(LooksAsPaintedStraight());
  EXPECT_EQ(preview_->PictureSize(), c.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewBoxDrawing,
    ::testing::Values(
        // A 1080p game's frame in the box of the smallest window.
        DrawingCase{"FrameScaledDown", QSize(1920, 1106), QSize(373, 283), true},
        DrawingCase{"SmallGameScaledUp", QSize(160, 146), QSize(373, 283), true},
        DrawingCase{"SameSizeAsTheBox", QSize(373, 283), QSize(373, 283), true},
        // Stretching off: the top-left part that fits, or the whole picture.
        DrawingCase{"NaturalSizeCut", QSize(800, 600), QSize(373, 283), false},
        DrawingCase{"NaturalSizeWhole", QSize(200, 120), QSize(373, 283), false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PreviewBoxX11Test, ResizeAndStretchDrawThePictureAnewFromItsSource) {
  Show(Picture(QSize(1280, 746)), QSize(373, 283), true);
  ASSERT_TRUE(LooksAsPaintedStraight());

  reference_->resize(451, 330);
  preview_->resize(451, 330);
  EXPECT_TRUE(LooksAsPaintedStraight()) << "after a resize";

  reference_->stretch = false;
  reference_->update();
  preview_->SetStretch(false);
  EXPECT_TRUE(LooksAsPaintedStraight()) << "after stretching went off";
}

// A grab's picture in a box it covers: the window under the box is not
// painted first, at every grab.
TEST_F(PreviewBoxX11Test, NewPictureInACoveredBoxLeavesTheWindowUnpainted) {
  Show(Picture(QSize(640, 506)), QSize(373, 283), true);
  ASSERT_TRUE(LooksAsPaintedStraight());

  const int windowPaints = host_.paints;
  picture_ = FrameAsTheServerLeavesIt(Picture(QSize(1280, 746)));
  preview_->PictureChanged();
  preview_->repaint();
  EXPECT_EQ(host_.paints, windowPaints);
  reference_->picture = Picture(QSize(1280, 746));
  EXPECT_TRUE(LooksAsPaintedStraight());
}

// A box whose drawing covered it paints nothing under itself; once part of
// it is no longer covered, that part must show the window again, not what
// the box showed before.
TEST_F(PreviewBoxX11Test, PartsNoLongerCoveredShowTheWindowAgain) {
  Show(Picture(QSize(200, 120)), QSize(373, 283), true);
  ASSERT_TRUE(LooksAsPaintedStraight());

  reference_->stretch = false;
  reference_->update();
  preview_->SetStretch(false);
  EXPECT_TRUE(LooksAsPaintedStraight()) << "a small picture at its natural size";

  Show(Picture(QSize(420, 300)), QSize(373, 283), false);
  ASSERT_TRUE(LooksAsPaintedStraight());
  Show(Picture(QSize(120, 90)), QSize(373, 283), false);
  EXPECT_TRUE(LooksAsPaintedStraight()) << "a smaller picture at its natural size";

  // The boxes stand side by side: 480 pixels wide at most.
  Show(Picture(QSize(420, 300)), QSize(373, 283), false);
  ASSERT_TRUE(LooksAsPaintedStraight());
  reference_->resize(470, 360);
  preview_->resize(470, 360);
  EXPECT_TRUE(LooksAsPaintedStraight()) << "the box grown past the picture";
}

TEST_F(PreviewBoxX11Test, APictureThatIsGoneLeavesTheLastDrawing) {
  Show(Picture(QSize(640, 506)), QSize(373, 283), true);
  ASSERT_TRUE(LooksAsPaintedStraight());

  gone_ = true;
  picture_ = QImage();  // what the source held is rewritten
  preview_->PictureChanged();
  reference_->update();
  EXPECT_TRUE(LooksAsPaintedStraight()) << "the last drawing stays";
  EXPECT_EQ(preview_->PictureSize(), QSize(640, 506));
}

TEST_F(PreviewBoxX11Test, NoPictureDrawsNothing) {
  Show(Picture(QSize(640, 506)), QSize(373, 283), true);
  ASSERT_TRUE(LooksAsPaintedStraight());

  Show(QImage(), QSize(373, 283), true);
  // The box learns that its picture is gone as it paints: the window under
  // it is painted at the next paint.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(LooksAsPaintedStraight(/*picture=*/false));
  EXPECT_TRUE(preview_->PictureSize().isEmpty());
}

}  // namespace
}  // namespace kestrava
