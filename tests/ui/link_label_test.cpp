// The link label: its colours through press, release, leave and enter, and
// what a click opens, watched through the label's opener.

#include <gtest/gtest.h>

#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QWindow>

#include "ui/link_label.h"
#include "ui/service_links.h"

namespace kestrava {
namespace {

// Gives the colours the label is expected to show: blue before any visit, red while pressed, navy
// once visited.
const QColor kBlue(Qt::blue);
const QColor kNavy(0, 0, 128);
const QColor kRed(Qt::red);

// The label sits at the origin, 80 x 14, with a target set. Its opener only records targets, so a
// click launches nothing.
class LinkLabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    label_.setGeometry(0, 0, 80, 14);
    label_.SetTarget(QStringLiteral("http://service.test/page"));
    label_.SetOpener([this](const QString& target) { opened_.push_back(target); });
    label_.show();
  }

  // Sends the event straight to the label, at (5, 5) with the left button by default, so no enter
  // or leave events take part.
  void Press(QPoint at = QPoint(5, 5), Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(&label_, button, Qt::NoModifier, at);
  }
  void Release(QPoint at = QPoint(5, 5), Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(&label_, button, Qt::NoModifier, at);
  }

  LinkLabel label_{QStringLiteral("Caption")};
  std::vector<QString> opened_;
};

TEST_F(LinkLabelTest, LooksLikeALinkBeforeAnyClick) {
  EXPECT_EQ(label_.TextColor(), kBlue);
  EXPECT_TRUE(label_.font().underline());
  EXPECT_EQ(label_.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(label_.Visited());
}

// Opening happens on release, not on press. After the press nothing is opened and the colour is
// red; the release opens once, marks the label visited and clears Pressed.
TEST_F(LinkLabelTest, ClickShowsRedWhilePressedThenOpensAndTurnsNavy) {
  Press();
  EXPECT_EQ(label_.TextColor(), kRed);
  EXPECT_TRUE(opened_.empty());
  Release();
  EXPECT_EQ(label_.TextColor(), kNavy);
  EXPECT_TRUE(label_.Visited());
  EXPECT_FALSE(label_.Pressed());
  EXPECT_EQ(opened_, std::vector<QString>{QStringLiteral("http://service.test/page")});
}

// With an empty target, the opener receives the caption text instead.
TEST_F(LinkLabelTest, EmptyTargetOpensTheCaption) {
  label_.SetTarget(QString());
  Press();
  Release();
  EXPECT_EQ(opened_, std::vector<QString>{QStringLiteral("Caption")});
}

struct ReleaseCase {
  const char* name;
  QPoint at;
  bool opens;
};

class LinkLabelReleaseTest : public LinkLabelTest,
                             public ::testing::WithParamInterface<ReleaseCase> {};

// A release outside opens nothing and returns the colour to the resting one, blue here because no
// visit happened.
TEST_P(LinkLabelReleaseTest, OpensOnlyWhenReleasedOnTheLabelOrItsEdge) {
  const ReleaseCase& c = GetParam();
  Press();
  Release(c.at);
  EXPECT_EQ(opened_.size(), c.opens ? 1u : 0u);
  EXPECT_EQ(label_.TextColor(), c.opens ? kNavy : kBlue);
  EXPECT_EQ(label_.Visited(), c.opens);
  EXPECT_FALSE(label_.Pressed());
}

// The label is 80 x 14: its far edges (x 80, y 14) still count as inside.
INSTANTIATE_TEST_SUITE_P(Positions, LinkLabelReleaseTest,
                         ::testing::Values(ReleaseCase{"Inside", QPoint(40, 7), true},
                                           ReleaseCase{"TopLeftCorner", QPoint(0, 0), true},
                                           ReleaseCase{"FarEdges", QPoint(80, 14), true},
                                           ReleaseCase{"LeftOfIt", QPoint(-1, 7), false},
                                           ReleaseCase{"AboveIt", QPoint(40, -1), false},
                                           ReleaseCase{"RightOfIt", QPoint(81, 7), false},
                                           ReleaseCase{"BelowIt", QPoint(40, 15), false}),
                         [](const auto& param) { return std::string(param.param.name); });

// After one visit the resting colour is navy, so a second press released outside restores navy,
// not blue, and opens nothing more.
TEST_F(LinkLabelTest, ReleaseOutsideAfterAVisitRestoresNavy) {
  Press();
  Release();
  Press();
  Release(QPoint(200, 200));
  EXPECT_EQ(label_.TextColor(), kNavy);
  EXPECT_EQ(opened_.size(), 1u);
}

// The pointer as the platform reports it to the window: Qt itself picks the
// widget that gets each event, and sends enter and leave events, or holds
// them back while a button is held, as for a real pointer.
class LinkLabelPointerTest : public ::testing::Test {
 protected:
  // The label is placed at (10, 10) in a 200 x 100 host. Waiting for the window to be exposed lets
  // the events sent to its window handle be routed to widgets by Qt.
  void SetUp() override {
    host_.resize(200, 100);
    label_->setGeometry(10, 10, 80, 14);
    label_->SetOpener([this](const QString& target) { opened_.push_back(target); });
    host_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  }
  void TearDown() override {
    // The pointer leaves the window, so the next test starts from outside.
    QTest::mouseMove(host_.windowHandle(), QPoint(500, 500));
  }

  // Events go to this platform window rather than to the label, so Qt decides which widget each
  // event reaches.
  QWindow* Window() { return host_.windowHandle(); }

  QWidget host_;
  // The label is owned by host_ through the parent pointer and is deleted with it.
  LinkLabel* label_ = new LinkLabel(QStringLiteral("Caption"), &host_);
  std::vector<QString> opened_;
};

// In window coordinates the label spans x 10 to 89 and y 10 to 23. kOnLabel is (20, 5) on the
// label, and kOffLabel lies outside that span.
constexpr QPoint kOnLabel(30, 15);
constexpr QPoint kOffLabel(150, 60);  // in the window, beside the label

// While the button is held, leaving the label drops the red to blue and coming back shows red
// again. The point kOnLabel + (20, 0) is (50, 15), still on the label. A release off the label
// opens nothing and clears Pressed.
TEST_F(LinkLabelPointerTest, DraggingOffWhilePressedRestoresAndComingBackShowsRedAgain) {
  QTest::mouseMove(Window(), kOnLabel);
  QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, kOnLabel);
  ASSERT_EQ(label_->TextColor(), kRed);
  QTest::mouseMove(Window(), kOffLabel);
  EXPECT_EQ(label_->TextColor(), kBlue);
  QTest::mouseMove(Window(), kOnLabel + QPoint(20, 0));
  EXPECT_EQ(label_->TextColor(), kRed);
  QTest::mouseMove(Window(), kOffLabel);
  EXPECT_EQ(label_->TextColor(), kBlue);
  QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, kOffLabel);
  EXPECT_EQ(label_->TextColor(), kBlue);
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(label_->Pressed());
}

// This fixture sets no target, so a release back on the label opens the caption.
TEST_F(LinkLabelPointerTest, ComingBackBeforeTheReleaseOpens) {
  QTest::mouseMove(Window(), kOnLabel);
  QTest::mousePress(Window(), Qt::LeftButton, Qt::NoModifier, kOnLabel);
  QTest::mouseMove(Window(), kOffLabel);
  QTest::mouseMove(Window(), kOnLabel);
  QTest::mouseRelease(Window(), Qt::LeftButton, Qt::NoModifier, kOnLabel);
  EXPECT_EQ(opened_, std::vector<QString>{QStringLiteral("Caption")});
  EXPECT_EQ(label_->TextColor(), kNavy);
}

// Hovering without a press never changes the colour.
TEST_F(LinkLabelPointerTest, PassingOverWithoutAPressKeepsTheRestingColour) {
  QTest::mouseMove(Window(), kOffLabel);
  QTest::mouseMove(Window(), kOnLabel);
  EXPECT_EQ(label_->TextColor(), kBlue);
  QTest::mouseMove(Window(), kOffLabel);
  EXPECT_EQ(label_->TextColor(), kBlue);
  EXPECT_TRUE(opened_.empty());
}

// Right and middle buttons neither show red nor open anything, and the label stays unvisited.
TEST_F(LinkLabelTest, OtherButtonsDoNothing) {
  Press(QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(label_.TextColor(), kBlue);
  Release(QPoint(5, 5), Qt::RightButton);
  Press(QPoint(5, 5), Qt::MiddleButton);
  Release(QPoint(5, 5), Qt::MiddleButton);
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(label_.Visited());
}

TEST_F(LinkLabelTest, ReleaseWithoutPressOpensNothing) {
  Release();
  EXPECT_TRUE(opened_.empty());
}

// SetFontColor changes the colour of the current state: before any visit the unvisited one, after
// a visit the visited one, which starts as navy. While the label is pressed, neither colour
// changes.
TEST_F(LinkLabelTest, FontColourBecomesTheColourOfTheCurrentState) {
  label_.SetFontColor(Qt::darkGreen);
  EXPECT_EQ(label_.UnvisitedColor(), QColor(Qt::darkGreen));
  EXPECT_EQ(label_.VisitedColor(), kNavy);
  Press();
  Release();
  label_.SetFontColor(Qt::magenta);
  EXPECT_EQ(label_.VisitedColor(), QColor(Qt::magenta));
  EXPECT_EQ(label_.UnvisitedColor(), QColor(Qt::darkGreen));
  // While pressed neither state's colour changes.
  Press();
  label_.SetFontColor(Qt::cyan);
  EXPECT_EQ(label_.VisitedColor(), QColor(Qt::magenta));
  EXPECT_EQ(label_.UnvisitedColor(), QColor(Qt::darkGreen));
}

// The address passed in is kept unchanged as webAddress, and homePage adds the scheme and a
// trailing slash. Every other page parses strictly, sits on the same host and port, and has a path
// beyond the root.
TEST(ServiceLinksTest, EveryAddressIsOnTheServiceHost) {
  const ui::ServiceLinks links = ui::MakeServiceLinks(QStringLiteral("127.0.0.1:8080"));
  EXPECT_EQ(links.webAddress, QStringLiteral("127.0.0.1:8080"));
  EXPECT_EQ(links.homePage, QStringLiteral("http://127.0.0.1:8080/"));
  for (const QString& page :
       {links.signUp, links.sponsorCurrency, links.sponsorGame, links.sponsorCode}) {
    const QUrl url(page, QUrl::StrictMode);
    EXPECT_TRUE(url.isValid()) << page.toStdString();
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(url.port(), 8080);
    EXPECT_NE(url.path(), QStringLiteral("/"));
  }
}

// The mail link has no recipient and no raw spaces. Its subject and Body items decode back to the
// site address and the message text.
TEST(ServiceLinksTest, TellAFriendIsAMailLinkWhoseTextsSurviveDecoding) {
  const ui::ServiceLinks links = ui::MakeServiceLinks(QStringLiteral("www.kestrava.com"));
  const QUrl mail(links.tellAFriend, QUrl::StrictMode);
  ASSERT_TRUE(mail.isValid());
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  EXPECT_TRUE(mail.path().isEmpty());  // no recipient
  EXPECT_FALSE(links.tellAFriend.contains(QLatin1Char(' ')));
  const QUrlQuery query(mail);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            QStringLiteral("www.kestrava.com"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded),
            QStringLiteral("Check this site out http://www.kestrava.com/.  Watch me play live!"));
}

// The subject and body hold &, =, ?, #, +, a space, % and a non-ASCII letter. All of them must be
// encoded, so exactly two query items come out and each decodes back to its input.
TEST(ServiceLinksTest, MailtoEncodesTheCharactersThatWouldSplitTheLink) {
  const QString body = QStringLiteral("a&Body=b?c#d+e f%g \u00e9");
  const QUrl mail(ui::MailtoLink(QStringLiteral("s&t"), body), QUrl::StrictMode);
  ASSERT_TRUE(mail.isValid());
  const QUrlQuery query(mail);
  EXPECT_EQ(query.queryItems().size(), 2);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            QStringLiteral("s&t"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("Body"), QUrl::FullyDecoded), body);
}

}  // namespace
}  // namespace kestrava
