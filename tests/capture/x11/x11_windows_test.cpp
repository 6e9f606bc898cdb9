// Which window is in front, what it is called, where its client area is,
// and which window of a class comes first: on real X servers, with and
// without a window manager.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture/x11/x11_window_system.h"
#include "support/capture/x11/x11_open_on.h"
#include "support/capture/x11/x11_test_window.h"

namespace kestrava {
namespace {

using testkit::PrivateXServer;
using testkit::ServerOptions;
using testkit::TestDisplay;
using testkit::TestWindow;
using testkit::WindowSpec;

using testkit::OpenOn;

WindowSpec Named(const std::string& className, int x = 40, int y = 30) {
  WindowSpec shape;
  shape.className = className;
  shape.x = x;
  shape.y = y;
  return shape;
}

// A private server per test: nobody else moves its focus or stacks windows
// on it while the test looks.
class WithWindowManager : public ::testing::Test {
 protected:
  PrivateXServer server{ServerOptions{.windowManager = true}};
  TestDisplay display{server.DisplayName()};
  std::unique_ptr<X11WindowSystem> ws = OpenOn(server);
};

class WithoutWindowManager : public ::testing::Test {
 protected:
  PrivateXServer server;
  TestDisplay display{server.DisplayName()};
  std::unique_ptr<X11WindowSystem> ws = OpenOn(server);
};

// ---------------------------------------------------------------------------
// Foreground window

TEST_F(WithWindowManager, ForegroundIsTheWindowTheManagerActivated) {
  TestWindow first(display, Named("First"));
  TestWindow second(display, Named("Second", 300, 200));
  ASSERT_TRUE(first.Show());
  ASSERT_TRUE(second.Show());

  ASSERT_TRUE(display.Activate(first.Id()));
  EXPECT_EQ(ws->ForegroundWindow(), first.Id());
  EXPECT_EQ(ws->ClassName(ws->ForegroundWindow()), "First");

  ASSERT_TRUE(display.Activate(second.Id()));
  EXPECT_EQ(ws->ForegroundWindow(), second.Id());
  EXPECT_EQ(ws->ClassName(ws->ForegroundWindow()), "Second");
}

TEST_F(WithWindowManager, NoForegroundWindowOnAnEmptyDesktop) {
  EXPECT_EQ(ws->ForegroundWindow(), 0u);
  EXPECT_EQ(ws->WindowTitle(ws->ForegroundWindow()), "");
  EXPECT_EQ(ws->ClassName(ws->ForegroundWindow()), "");
}

// openbox keeps naming the last active window after it closed when no other
// window takes the focus.
TEST_F(WithWindowManager, ClosedActiveWindowIsNoLongerInFront) {
  auto window = std::make_unique<TestWindow>(display, Named("Closing"));
  ASSERT_TRUE(window->Show());
  ASSERT_TRUE(display.Activate(window->Id()));
  ASSERT_EQ(ws->ForegroundWindow(), window->Id());
  const WindowId gone = window->Id();
  window.reset();
  ASSERT_TRUE(testkit::WaitUntil([&] {
    const auto clients = display.CardinalList(display.Root(), "_NET_CLIENT_LIST_STACKING");
    return std::find(clients.begin(), clients.end(), gone) == clients.end();
  }));

  EXPECT_EQ(ws->ForegroundWindow(), 0u);
}

TEST_F(WithoutWindowManager, ForegroundIsTheTopLevelHoldingTheFocus) {
  TestWindow other(display, Named("Other", 300, 200));
  TestWindow game(display, Named("Game"));
  WindowSpec inner = Named("Inner", 5, 5);
  inner.parent = game.Id();
  inner.width = inner.height = 20;
  TestWindow child(display, inner);
  ASSERT_TRUE(other.Show());
  ASSERT_TRUE(game.Show());
  ASSERT_TRUE(child.Show());

  display.Focus(child.Id());
  EXPECT_EQ(ws->ForegroundWindow(), game.Id()) << "focus inside the window counts for it";

  display.Focus(other.Id());
  EXPECT_EQ(ws->ForegroundWindow(), other.Id());

  display.Focus(XCB_NONE);
  EXPECT_EQ(ws->ForegroundWindow(), 0u);
}

// Keyboard focus following the pointer: the window under it has the input.
TEST_F(WithoutWindowManager, FocusFollowingThePointerMeansTheWindowUnderIt) {
  TestWindow left(display, Named("Left", 10, 10));
  TestWindow right(display, Named("Right", 300, 10));
  ASSERT_TRUE(left.Show());
  ASSERT_TRUE(right.Show());
  display.Focus(XCB_INPUT_FOCUS_POINTER_ROOT);

  display.MovePointer(320, 40);
  EXPECT_EQ(ws->ForegroundWindow(), right.Id());
  display.MovePointer(20, 20);
  EXPECT_EQ(ws->ForegroundWindow(), left.Id());
  display.MovePointer(600, 450);
  EXPECT_EQ(ws->ForegroundWindow(), 0u);
}

// A window manager that frames windows but does not speak EWMH: the frame
// holds the focus, the client inside it carries WM_STATE.
TEST_F(WithoutWindowManager, FocusedFrameResolvesToTheClientInside) {
  WindowSpec frameSpec = Named("Frame");
  frameSpec.className.reset();
  TestWindow frame(display, frameSpec);
  WindowSpec decorationSpec = Named("Decoration", 0, 0);
  decorationSpec.parent = frame.Id();
  decorationSpec.height = 20;
  TestWindow decoration(display, decorationSpec);
  WindowSpec clientSpec = Named("Client", 0, 20);
  clientSpec.parent = frame.Id();
  clientSpec.height = 100;
  TestWindow client(display, clientSpec);
  const std::uint32_t normalState[2] = {1, XCB_NONE};
  display.SetProperty(client.Id(), "WM_STATE", display.Atom("WM_STATE"), 32, normalState, 2);
  ASSERT_TRUE(frame.Show());
  ASSERT_TRUE(decoration.Show());
  ASSERT_TRUE(client.Show());

  display.Focus(frame.Id());
  EXPECT_EQ(ws->ForegroundWindow(), client.Id());
  EXPECT_EQ(ws->ClassName(ws->ForegroundWindow()), "Client");
  display.Focus(decoration.Id());
  EXPECT_EQ(ws->ForegroundWindow(), client.Id());
}

// Root properties that a window manager left behind when it quit must not
// be taken for the desktop's state.
TEST_F(WithoutWindowManager, LeftoverActiveWindowOfAQuitManagerIsIgnored) {
  TestWindow stale(display, Named("Stale"));
  TestWindow focused(display, Named("Focused", 300, 200));
  ASSERT_TRUE(stale.Show());
  ASSERT_TRUE(focused.Show());
  const std::uint32_t staleId = stale.Id();
  display.SetProperty(display.Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &staleId, 1);
  // The check window names a window that does not name itself back.
  display.SetProperty(display.Root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 32, &staleId, 1);
  display.Focus(focused.Id());

  EXPECT_EQ(ws->ForegroundWindow(), focused.Id());
}

// ---------------------------------------------------------------------------
// Titles and class names

struct TextCase {
  std::string name;
  std::optional<std::pair<std::string, std::string>> netWmName;  // type, bytes
  std::optional<std::pair<std::string, std::string>> wmName;
  std::string title;
};
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class TitleTest : public WithoutWindowManager, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TitleTest, ReadsTheTitleAsTheGrabComparesIt) {
  TestWindow window(display, Named("Titled"));
  if (GetParam().netWmName) {
    display.SetTextProperty(window.Id(), "_NET_WM_NAME", GetParam().netWmName->first,
                            GetParam().netWmName->second);
  }
  if (GetParam().wmName) {
    display.SetTextProperty(window.Id(), "WM_NAME", GetParam().wmName->first,
                            GetParam().wmName->second);
  }
  display.Sync();

  EXPECT_EQ(ws->WindowTitle(window.Id()), GetParam().title);
  // The grab asks for both names in one go; the title must read the same.
  EXPECT_EQ(ws->Names(window.Id()).title, GetParam().title);
}

const std::string k300(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Properties, TitleTest,
    ::testing::Values(
        TextCase{"NetWmNamePreferred",
                 {{"UTF8_STRING", "Net title"}},
                 {{"STRING", "Old title"}},
                 "Net title"},
        TextCase{"NetWmNameKeepsUtf8Bytes",
                 {{"UTF8_STRING", "Sch\xc3\xa4tze \xe2\x98\x85"}},
                 std::nullopt,
                 "Sch\xc3\xa4tze \xe2\x98\x85"},
        TextCase{"WmNameAlone", std::nullopt, {{"STRING", "Plain"}}, "Plain"},
        TextCase{"WmNameLatin1BecomesUtf8", std::nullopt, {{"STRING", "Caf\xe9"}}, "Caf\xc3\xa9"},
        TextCase{"WmNameAsUtf8String",
                 std::nullopt,
                 {{"UTF8_STRING", "\xc3\xa9t\xc3\xa9"}},
                 "\xc3\xa9t\xc3\xa9"},
        TextCase{
            "NetWmNameOfWrongTypeFallsBack", {{"STRING", "Wrong"}}, {{"STRING", "Right"}}, "Right"},
        TextCase{"EmptyNetWmNameStillWins", {{"UTF8_STRING", ""}}, {{"STRING", "Old"}}, ""},
        TextCase{"NoTitleAtAll", std::nullopt, std::nullopt, ""},
        TextCase{"CutTo255Bytes", {{"UTF8_STRING", k300}}, std::nullopt, std::string(255, 'x')},
        TextCase{"Latin1CutAfterConversion",
                 std::nullopt,
                 {{"STRING", std::string(200, '\xe9')}},
                 [] {
                   std::string s;
                   for (int i = 0; i < 127; ++i) s += "\xc3\xa9";
                   return s + "\xc3";
                 }()},
        TextCase{"EndsAtAZeroByte",
                 {{"UTF8_STRING", std::string("Game\0junk", 9)}},
                 std::nullopt,
                 "Game"}),
    [](const auto& param) { return param.param.name; });

struct ClassCase {
  std::string name;
  std::optional<std::string> wmClass;
  std::string className;
};
void PrintTo(const ClassCase& c, std::ostream* os) {
  *os << c.name;
}

class ClassNameTest : public WithoutWindowManager,
                      public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ClassNameTest, ReadsTheClassPartOfWmClass) {
  WindowSpec shape = Named("unused");
  shape.className.reset();
  TestWindow window(display, shape);
  if (GetParam().wmClass)
    display.SetTextProperty(window.Id(), "WM_CLASS", "STRING", *GetParam().wmClass);
  display.Sync();

  EXPECT_EQ(ws->ClassName(window.Id()), GetParam().className);
  EXPECT_EQ(ws->Names(window.Id()).className, GetParam().className);
}

INSTANTIATE_TEST_SUITE_P(
    Properties, ClassNameTest,
    ::testing::Values(
        ClassCase{"InstanceAndClass", std::string("game.bin\0GameClass\0", 19), "GameClass"},
        ClassCase{"NoTrailingZero", std::string("inst\0Cls", 8), "Cls"},
        ClassCase{"OnlyInstance", std::string("inst\0", 5), ""},
        ClassCase{"NoSeparator", std::string("inst"), ""}, ClassCase{"NoWmClass", std::nullopt, ""},
        ClassCase{"LongInstance", std::string(5000, 'i') + '\0' + "Late" + '\0', "Late"},
        ClassCase{"ClassCutTo255Bytes", "i" + std::string(1, '\0') + k300 + '\0',
                  std::string(255, 'x')}),
    [](const auto& param) { return param.param.name; });

// ---------------------------------------------------------------------------
// Windows that are gone

struct GoneCase {
  std::string name;
  bool createAndDestroy;  // else an id nobody ever created
};
void PrintTo(const GoneCase& c, std::ostream* os) {
  *os << c.name;
}

class GoneWindowTest : public WithoutWindowManager,
                       public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneWindowTest, ReadsAsNothingWithoutError) {
  WindowId id = 0x7ffffff0;
  if (GetParam().createAndDestroy) {
    WindowSpec shape = Named("Vanishing");
    shape.wmName = "Vanishing title";
    TestWindow window(display, shape);
    ASSERT_TRUE(window.Show());
    id = window.Id();
    ASSERT_EQ(ws->ClassName(id), "Vanishing");
    ASSERT_TRUE(ws->ClientRect(id).has_value());
  }

  EXPECT_EQ(ws->WindowTitle(id), "");
  EXPECT_EQ(ws->ClassName(id), "");
  EXPECT_EQ(ws->Names(id).title, "");
  EXPECT_EQ(ws->Names(id).className, "");
  EXPECT_EQ(ws->ClientRect(id), std::nullopt);
  EXPECT_EQ(ws->FindWindowByClass("Vanishing"), 0u);
  // The connection is still fine afterwards.
  TestWindow later(display, Named("Later"));
  ASSERT_TRUE(later.Show());
  EXPECT_EQ(ws->FindWindowByClass("Later"), later.Id());
}

INSTANTIATE_TEST_SUITE_P(Ids, GoneWindowTest,
                         ::testing::Values(GoneCase{"Destroyed", true},
                                           GoneCase{"NeverCreated", false}),
                         [](const auto& param) { return param.param.name; });

TEST_F(WithoutWindowManager, NoWindowReadsAsNothing) {
  EXPECT_EQ(ws->WindowTitle(0), "");
  EXPECT_EQ(ws->ClassName(0), "");
  EXPECT_EQ(ws->ClientRect(0), std::nullopt);
}

// ---------------------------------------------------------------------------
// First window of a class

TEST_F(WithWindowManager, FindsTheUpperOfTwoWindowsOfAClass) {
  TestWindow first(display, Named("Twin"));
  TestWindow second(display, Named("Twin", 300, 200));
  TestWindow unrelated(display, Named("Unrelated", 100, 100));
  ASSERT_TRUE(first.Show());
  ASSERT_TRUE(second.Show());
  ASSERT_TRUE(unrelated.Show());

  // Activating raises; the unrelated window stays on top of both in turn.
  ASSERT_TRUE(display.Activate(first.Id()));
  ASSERT_TRUE(display.Activate(unrelated.Id()));
  EXPECT_EQ(ws->FindWindowByClass("Twin"), first.Id());

  ASSERT_TRUE(display.Activate(second.Id()));
  ASSERT_TRUE(display.Activate(unrelated.Id()));
  EXPECT_EQ(ws->FindWindowByClass("Twin"), second.Id());

  EXPECT_EQ(ws->FindWindowByClass("Unrelated"), unrelated.Id());
}

struct NoMatchCase {
  std::string name;
  std::string query;
};
void PrintTo(const NoMatchCase& c, std::ostream* os) {
  *os << c.name;
}

class FindNoMatchTest : public WithWindowManager,
                        public ::testing::WithParamInterface<NoMatchCase> {};

// The match is on the whole class, byte for byte; the instance name and the
// title are not looked at.
TEST_P(FindNoMatchTest, FindsNothingUnlessTheWholeClassMatches) {
  WindowSpec shape = Named("GameClass");
  shape.instanceName = "game-instance";
  shape.netWmName = "Game Title";
  TestWindow window(display, shape);
  ASSERT_TRUE(window.Show());
  ASSERT_EQ(ws->FindWindowByClass("GameClass"), window.Id());

  EXPECT_EQ(ws->FindWindowByClass(GetParam().query), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, FindNoMatchTest,
    ::testing::Values(NoMatchCase{"OtherCase", "gameclass"}, NoMatchCase{"Prefix", "Game"},
                      NoMatchCase{"Longer", "GameClass2"}, NoMatchCase{"Instance", "game-instance"},
                      NoMatchCase{"Title", "Game Title"}, NoMatchCase{"Empty", ""}),
    [](const auto& param) { return param.param.name; });

TEST_F(WithoutWindowManager, FindsTheUpperShownTopLevelOfAClass) {
  TestWindow lower(display, Named("Twin"));
  TestWindow upper(display, Named("Twin", 300, 200));
  ASSERT_TRUE(lower.Show());
  ASSERT_TRUE(upper.Show());
  // Hidden helper windows of the same class sit on top, as toolkits make them.
  TestWindow hidden(display, Named("Twin", 10, 10));

  display.Raise(lower.Id());
  EXPECT_EQ(ws->FindWindowByClass("Twin"), lower.Id());
  display.Raise(upper.Id());
  EXPECT_EQ(ws->FindWindowByClass("Twin"), upper.Id());
}

TEST_F(WithoutWindowManager, FindsTheClientInsideAFrame) {
  WindowSpec frameSpec = Named("unused");
  frameSpec.className.reset();
  TestWindow frame(display, frameSpec);
  WindowSpec clientSpec = Named("Framed", 0, 20);
  clientSpec.parent = frame.Id();
  clientSpec.height = 100;
  TestWindow client(display, clientSpec);
  const std::uint32_t normalState[2] = {1, XCB_NONE};
  display.SetProperty(client.Id(), "WM_STATE", display.Atom("WM_STATE"), 32, normalState, 2);
  ASSERT_TRUE(frame.Show());
  ASSERT_TRUE(client.Show());

  EXPECT_EQ(ws->FindWindowByClass("Framed"), client.Id());
}

// ---------------------------------------------------------------------------
// Client rectangle

TEST_F(WithWindowManager, ClientRectIsTheClientAreaInsideTheFrame) {
  const Bitmap picture = testkit::PatternPicture(200, 150);
  WindowSpec shape = Named("Framed", 120, 90);
  shape.width = 200;
  shape.height = 150;
  shape.picture = &picture;
  TestWindow window(display, shape);
  ASSERT_TRUE(window.Show());

  const auto rect = ws->ClientRect(window.Id());
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(rect->right - rect->left, 200);
  EXPECT_EQ(rect->bottom - rect->top, 150);
  // openbox keeps the frame's corner where asked; the client area sits
  // below the title bar.
  EXPECT_GE(rect->left, 120);
  EXPECT_GT(rect->top, 90);
  // The root window's children are frames: the client is not one of them.
  auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>(
      xcb_query_tree_reply(display.Connection(), xcb_query_tree(display.Connection(), window.Id()),
                           nullptr),
      &std::free);
  ASSERT_NE(tree, nullptr);
  ASSERT_NE(tree->parent, display.Root()) << "the manager did not frame the window";
  // Exactly the client's pixels lie there: not one row of title bar or
  // column of frame.
  Bitmap shot(200, 150);
  ASSERT_TRUE(ws->CopyScreen(*rect, shot, 0, 0));
  EXPECT_EQ(testkit::FirstDifference(shot, picture), "");
}

TEST_F(WithoutWindowManager, ClientRectOfNestedAndBorderedWindowsIsInRootCoordinates) {
  WindowSpec outerSpec = Named("Outer", 50, 60);
  outerSpec.width = 300;
  outerSpec.height = 200;
  outerSpec.borderWidth = 4;
  TestWindow outer(display, outerSpec);
  WindowSpec innerSpec = Named("Inner", 10, 20);
  innerSpec.parent = outer.Id();
  innerSpec.width = 70;
  innerSpec.height = 40;
  innerSpec.borderWidth = 3;
  TestWindow inner(display, innerSpec);
  ASSERT_TRUE(outer.Show());
  ASSERT_TRUE(inner.Show());

  // The border is not client area: the rectangle starts inside it.
  const auto outerRect = ws->ClientRect(outer.Id());
  ASSERT_TRUE(outerRect.has_value());
  EXPECT_EQ(outerRect->left, 54);
  EXPECT_EQ(outerRect->top, 64);
  EXPECT_EQ(outerRect->right, 354);
  EXPECT_EQ(outerRect->bottom, 264);

  const auto innerRect = ws->ClientRect(inner.Id());
  ASSERT_TRUE(innerRect.has_value());
  EXPECT_EQ(innerRect->left, 54 + 10 + 3);
  EXPECT_EQ(innerRect->top, 64 + 20 + 3);
  EXPECT_EQ(innerRect->right, 67 + 70);
  EXPECT_EQ(innerRect->bottom, 87 + 40);
}

TEST_F(WithoutWindowManager, ClientRectMayLieOffTheScreen) {
  WindowSpec shape = Named("Off", -50, -30);
  shape.width = 100;
  shape.height = 60;
  TestWindow window(display, shape);
  ASSERT_TRUE(window.Show());

  const auto rect = ws->ClientRect(window.Id());
  ASSERT_TRUE(rect.has_value());
  EXPECT_EQ(rect->left, -50);
  EXPECT_EQ(rect->top, -30);
  EXPECT_EQ(rect->right, 50);
  EXPECT_EQ(rect->bottom, 30);
}

// ---------------------------------------------------------------------------
// A window manager starting, quitting or being replaced between two calls on
// the same connection. The test plays the manager through its EWMH root
// properties, so each change is complete before the next call.

// How the desktop looks at one moment.
enum class Manager {
  kNone,           // no manager ever ran, or it cleaned up
  kFirst,          // a manager with check window `first`
  kSecond,         // another manager, with check window `second`
  kFirstDied,      // the root still names `first`, which is gone
  kFirstDisowned,  // the root names `first`, which no longer names itself
};

struct ManagerChangeCase {
  const char* name;
  Manager before;
  Manager after;
};

std::ostream& operator<<(std::ostream& out, const ManagerChangeCase& c) {
  return out << c.name;
}

class ManagerChangeTest : public WithoutWindowManager,
                          public ::testing::WithParamInterface<ManagerChangeCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(focused.Show());
    ASSERT_TRUE(listed.Show());
    ASSERT_TRUE(onTop.Show());
    display.Focus(focused.Id());
  }

  void SetCheck(xcb_window_t window, xcb_window_t names) {
    const std::uint32_t id = names;
    display.SetProperty(window, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 32, &id, 1);
  }

  // The manager's view differs from the server's in both questions: it
  // calls `active` active while `focused` has the focus, and lists only
  // `listed` while `onTop` (same class) is the topmost top-level.
  void Become(Manager state) {
    xcb_delete_property(display.Connection(), display.Root(),
                        display.Atom("_NET_SUPPORTING_WM_CHECK"));
    xcb_delete_property(display.Connection(), display.Root(), display.Atom("_NET_ACTIVE_WINDOW"));
    xcb_delete_property(display.Connection(), display.Root(),
                        display.Atom("_NET_CLIENT_LIST_STACKING"));
    if (state == Manager::kNone) return display.Sync();
    const std::uint32_t activeId = active.Id();
    const std::uint32_t listedId = listed.Id();
    display.SetProperty(display.Root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, 32, &activeId, 1);
    display.SetProperty(display.Root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 32, &listedId,
                        1);
    switch (state) {
      case Manager::kFirst:
        SetCheck(first->Id(), first->Id());
        SetCheck(display.Root(), first->Id());
        break;
      case Manager::kSecond:
        SetCheck(second.Id(), second.Id());
        SetCheck(display.Root(), second.Id());
        break;
      case Manager::kFirstDied: {
        const xcb_window_t gone = first->Id();
        first->Destroy();
        SetCheck(display.Root(), gone);
        break;
      }
      case Manager::kFirstDisowned:
        SetCheck(first->Id(), second.Id());
        SetCheck(display.Root(), first->Id());
        break;
      case Manager::kNone:
        break;
    }
    display.Sync();
  }

  static bool Runs(Manager state) { return state == Manager::kFirst || state == Manager::kSecond; }

  TestWindow focused{display, Named("Focused", 10, 10)};
  TestWindow active{display, Named("Active", 200, 10)};
  TestWindow listed{display, Named("Game", 10, 200)};
  TestWindow onTop{display, Named("Game", 300, 200)};
  std::unique_ptr<TestWindow> first = std::make_unique<TestWindow>(display, Named("CheckA"));
  TestWindow second{display, Named("CheckB")};
};

TEST_P(ManagerChangeTest, EveryCallSeesTheManagerAsItIsNow) {
  const auto& c = GetParam();
  for (Manager state : {c.before, c.after}) {
    SCOPED_TRACE(static_cast<int>(state));
    Become(state);
    const bool runs = Runs(state);
    EXPECT_EQ(ws->ForegroundWindow(), runs ? active.Id() : focused.Id());
    EXPECT_EQ(ws->FindWindowByClass("Game"), runs ? listed.Id() : onTop.Id());
    // The same again, now that the window system has seen this state once.
    EXPECT_EQ(ws->FindWindowByClass("Game"), runs ? listed.Id() : onTop.Id());
    EXPECT_EQ(ws->ForegroundWindow(), runs ? active.Id() : focused.Id());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ManagerChangeTest,
    ::testing::Values(
        ManagerChangeCase{"starts", Manager::kNone, Manager::kFirst},
        ManagerChangeCase{"quits_cleanly", Manager::kFirst, Manager::kNone},
        ManagerChangeCase{"dies_leaving_its_check", Manager::kFirst, Manager::kFirstDied},
        ManagerChangeCase{"check_stops_naming_itself", Manager::kFirst, Manager::kFirstDisowned},
        ManagerChangeCase{"is_replaced", Manager::kFirst, Manager::kSecond},
        ManagerChangeCase{"returns_after_a_dead_check", Manager::kFirstDisowned, Manager::kSecond}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// How deep below a top-level the client is looked for: frames of real
// managers are shallow, and the search stops six levels down.

struct DepthCase {
  const char* name;
  int depth;  // levels below the top-level of the window carrying WM_STATE
  bool found;
};

std::ostream& operator<<(std::ostream& out, const DepthCase& c) {
  return out << c.name;
}

class ClientDepthTest : public WithoutWindowManager,
                        public ::testing::WithParamInterface<DepthCase> {};

TEST_P(ClientDepthTest, ClientIsFoundDownToSixLevels) {
  const auto& c = GetParam();
  WindowSpec topSpec = Named("Deep");
  std::vector<std::unique_ptr<TestWindow>> chain;
  chain.push_back(std::make_unique<TestWindow>(display, topSpec));
  for (int level = 1; level <= c.depth; ++level) {
    WindowSpec shape = Named("Deep", 1, 1);
    shape.parent = chain.back()->Id();
    shape.width = 100;
    shape.height = 80;
    chain.push_back(std::make_unique<TestWindow>(display, shape));
  }
  const std::uint32_t normalState[2] = {1, XCB_NONE};
  display.SetProperty(chain.back()->Id(), "WM_STATE", display.Atom("WM_STATE"), 32, normalState, 2);
  for (auto& window : chain) ASSERT_TRUE(window->Show());
  const xcb_window_t expected = c.found ? chain.back()->Id() : chain.front()->Id();

  for (xcb_window_t focus : {chain.front()->Id(), chain[1]->Id()}) {
    display.Focus(focus);
    EXPECT_EQ(ws->ForegroundWindow(), expected) << "focus on " << focus;
  }
  EXPECT_EQ(ws->FindWindowByClass("Deep"), expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, ClientDepthTest,
                         ::testing::Values(DepthCase{"one", 1, true}, DepthCase{"five", 5, true},
                                           DepthCase{"six", 6, true}, DepthCase{"seven", 7, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kestrava
