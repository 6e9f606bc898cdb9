// Choosing "Add/Remove games": the dialog downloads the list before it
// opens, for as long as the connect limit, while window events run. The
// window shows that it works, and a second choice meanwhile starts nothing.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/app/cycle_fixture.h"

namespace kestrava::testing {
namespace {

class GameListDownloadTest : public CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    StartWithGames();
  }
  // The user picks the selector's last item.
  void ChooseAddRemoveGames() {
    form.gameIndex = static_cast<int>(form.gameItems.size()) - 1;
    cycle.OnGameChanged();
  }
};

TEST_F(GameListDownloadTest, StatusAndHourglassShowWhileTheListDownloads) {
  std::string statusInside;
  bool busyInside = false;
  view.onOpenGameListDialog = [&] {
    statusInside = form.status;
    busyInside = view.busyCursor;
  };

  ChooseAddRemoveGames();

  EXPECT_EQ(view.dialogsOpened, 1);
  EXPECT_EQ(statusInside, "Downloading the game list");
  EXPECT_TRUE(busyInside);
  EXPECT_EQ(form.status, "Please login") << "the status before the download comes back";
  EXPECT_FALSE(view.busyCursor);
}

TEST_F(GameListDownloadTest, ChoosingAgainDuringTheDownloadStartsNoSecondOne) {
  bool chosenAgain = false;
  view.onOpenGameListDialog = [&] {
    // Only from inside the first download: a second one, if it started,
    // would otherwise choose again without end.
    if (std::exchange(chosenAgain, true)) return;
    ChooseAddRemoveGames();
    ChooseAddRemoveGames();
  };

  ChooseAddRemoveGames();
  EXPECT_EQ(view.dialogsOpened, 1);

  // Once it is over, the next choice opens the dialog again.
  view.onOpenGameListDialog = nullptr;
  ChooseAddRemoveGames();
  EXPECT_EQ(view.dialogsOpened, 2);
}

TEST_F(GameListDownloadTest, TickDuringTheDownloadLeavesTheHourglassAndHasTheLastWord) {
  LogIn();
  grabber.gameInFront = false;
  bool busyAfterTick = false;
  view.onOpenGameListDialog = [&] {
    cycle.OnTimer();
    busyAfterTick = view.busyCursor;
  };

  ChooseAddRemoveGames();

  EXPECT_EQ(grabber.grabs, 1);
  EXPECT_TRUE(busyAfterTick) << "the download still runs";
  EXPECT_FALSE(view.busyCursor);
  EXPECT_EQ(form.status, "Away from game. Capture stopped");
}

TEST_F(GameListDownloadTest, FailedDownloadLeavesTheHooksStatusAndLogsWhatRan) {
  // The dialog hands a failed download to the exception hook and opens
  // empty; the cycle sees the dialog open normally.
  view.onOpenGameListDialog = [&] {
    cycle.HandleException(std::runtime_error("Socket Error # 10061"));
  };

  ChooseAddRemoveGames();

  EXPECT_EQ(view.warnings.size(), 1u);
  EXPECT_EQ(form.status, "Error in Authentication");
  EXPECT_NE(ErrorLog().find("Socket Error # 10061\n\rDownloading the game list\n\r"),
            std::string::npos)
      << ErrorLog();
  EXPECT_FALSE(view.busyCursor);
}

TEST_F(GameListDownloadTest, ErrorOutOfTheOpeningReleasesTheHourglassAndTheGuard) {
  view.onOpenGameListDialog = [] { throw std::runtime_error("Out of memory"); };

  ChooseAddRemoveGames();

  EXPECT_FALSE(view.busyCursor);
  EXPECT_EQ(view.warnings.size(), 1u);
  view.onOpenGameListDialog = nullptr;
  ChooseAddRemoveGames();
  EXPECT_EQ(view.dialogsOpened, 2);
}

}  // namespace
}  // namespace kestrava::testing
