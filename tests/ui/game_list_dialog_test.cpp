// The "Add/Remove Games" dialog: the downloaded list with the stored games
// ticked, and what "Save" and "Cancel" leave in the settings file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <stdexcept>

#include <filesystem>
#include <fstream>
#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "settings/registry.h"
#include "settings/settings_store.h"
#include "support/net/loopback_server.h"
#include "support/ui/ui_test_support.h"
#include "support/work_dir.h"
#include "ui/game_list_dialog.h"
#include "ui/qt_event_pump.h"

namespace kestrava {
namespace {

// Each test gets its own temporary settings file and a dialog wired to injected callbacks, so it
// can watch the download, the errors and the change reports without a network or message boxes.
class GameListDialogTest : public ::testing::Test {
 protected:

  // Opens the dialog on a download that returns `text`.
  std::unique_ptr<GameListDialog> Open(const std::string& text) {
    // The lambda captures text by value, so each call of the download returns the same copy even
    // after the caller's string is gone.
    return OpenWith([text] { return text; });
  }
  // Builds the dialog on registry_ with three callbacks. The first is the download. The second is
  // a hook that runs each handler and records the message of any std::exception in errors_ rather
  // than letting it escape. The third counts list changes. The dialog is shown before it is
  // returned, so visibility checks see the state after show.
  std::unique_ptr<GameListDialog> OpenWith(GameListDialog::Download download) {
    auto dialog = std::make_unique<GameListDialog>(
        nullptr, registry_, std::move(download),
        [this](const std::function<void()>& handler) {
          // Because the hook catches here, a throwing download or an unreadable settings file
          // leaves a string in errors_ by the time OpenWith returns, and the test can still
          // inspect the dialog.
          try {
            handler();
          } catch (const std::exception& error) {
            errors_.push_back(error.what());
          }
        },
        [this] { ++listChanges_; });
    dialog->show();
    return dialog;
  }

  // Stores a game in the dialog's own format. The name is the value name under kGamesKey, and the
  // identifier is encrypted with cipher_ and kGameIdPassPhrase, so StoredId can decrypt it with
  // the same pair.
  void Store(const std::string& name, const std::string& id) {
    settings::RegistryKey key = registry_.OpenKey(settings::kGamesKey, true);
    key.WriteString(name, crypto::EncryptText(cipher_, id, settings::kGameIdPassPhrase));
    key.Close();
  }
  // Returns value names in the key's own order; the Save test relies on kept names coming before
  // newly written ones.
  std::vector<std::string> StoredNames() {
    settings::RegistryKey key = registry_.OpenKey(settings::kGamesKey, true);
    return key.GetValueNames();
  }
  // Decrypts with the same cipher and pass phrase that Store used, so the test compares plain
  // identifiers rather than cipher text.
  std::string StoredId(const std::string& name) {
    settings::RegistryKey key = registry_.OpenKey(settings::kGamesKey, true);
    return crypto::DecryptText(cipher_, key.ReadString(name), settings::kGameIdPassPhrase);
  }

  // Collects item texts in row order, so a whole list can be compared at once with EXPECT_EQ.
  static std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }
  // Yields one flag per row, true only for Qt::Checked; a partially checked item would count as
  // unticked.
  static std::vector<bool> Ticks(const QListWidget* list) {
    std::vector<bool> ticks;
    for (int i = 0; i < list->count(); ++i) {
      ticks.push_back(list->item(i)->checkState() == Qt::Checked);
    }
    return ticks;
  }
  // Sets the check state on the item directly instead of clicking, so no item geometry or mouse
  // position is involved.
  static void Tick(GameListDialog& dialog, int row, bool ticked) {
    dialog.GameChecks()->item(row)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  }

  // Declared before registry_ because members are built in declaration order and the registry's
  // path lies under dir_.Path(), so the directory must exist first.
  testsupport::TempDir dir_{"kestrava-ui"};
  settings::Registry registry_{dir_.Path() / "kestrava" / "registry.reg"};
  // A default-built cipher; the tests pass only if the dialog encrypts and decrypts in the same
  // way with it.
  crypto::Blowfish cipher_;
  // Holds the messages caught by the hook in OpenWith, in the order they were thrown.
  std::vector<std::string> errors_;
  int listChanges_ = 0;  // reports of a changed list
};

// Pairs a download reply with the names and identifiers the dialog must show for it, row by row.
struct ListCase {
  const char* name;
  std::string text;
  std::vector<std::string> names;
  std::vector<std::string> ids;
};

class GameListContentTest : public GameListDialogTest,
                            public ::testing::WithParamInterface<ListCase> {};

// A reply is read as alternating name and identifier lines. Identifiers go to a second list that
// stays hidden. With nothing stored, no row is ticked and nothing is reported through the hook.
TEST_P(GameListContentTest, ShowsTheNamesWithTheirIdentifiersAlongside) {
  const ListCase& c = GetParam();
  auto dialog = Open(c.text);
  EXPECT_EQ(Texts(dialog->GameChecks()), c.names);
  EXPECT_EQ(Texts(dialog->GameIdList()), c.ids);
  EXPECT_FALSE(dialog->GameIdList()->isVisible());
  for (bool ticked : Ticks(dialog->GameChecks())) EXPECT_FALSE(ticked);
  EXPECT_TRUE(errors_.empty());
}

// Worked cases. "Pairs": CRLF endings are stripped, giving two rows. "OddLineCount": the last name
// has no identifier line, so its identifier is empty. "TwoBreaksAtTheEnd": the text splits into
// five lines, the fifth empty, which makes a third row with an empty name and identifier.
// "BlanksKept": surrounding spaces are not trimmed. "Empty": no rows.
INSTANTIATE_TEST_SUITE_P(
    Replies, GameListContentTest,
    ::testing::Values(
        ListCase{"Pairs",
                 "Quake\r\nQuakeWnd\r\nDoom 3\r\nDOOM 3 Window\r\n",
                 {"Quake", "Doom 3"},
                 {"QuakeWnd", "DOOM 3 Window"}},
        ListCase{"OddLineCount", "Quake\nQuakeWnd\nDoom", {"Quake", "Doom"}, {"QuakeWnd", ""}},
        ListCase{"TwoBreaksAtTheEnd", "A\nidA\nB\nidB\n\n", {"A", "B", ""}, {"idA", "idB", ""}},
        ListCase{"BlanksKept", " A \n id \n", {" A "}, {" id "}}, ListCase{"Empty", "", {}, {}}),
    [](const auto& param) { return std::string(param.param.name); });

// Names match without regard to letter case, so the stored "quake" ticks the listed "QUAKE". The
// stored "Unlisted" has no row and ticks nothing.
TEST_F(GameListDialogTest, StoredGamesAreTickedWhateverTheirLetterCase) {
  Store("quake", "old-id");
  Store("Unlisted", "u");
  auto dialog = Open("QUAKE\nQuakeWnd\nDoom\nDoomWnd\n");
  EXPECT_EQ(Ticks(dialog->GameChecks()), (std::vector<bool>{true, false}));
}

// Save writes every ticked row and deletes every unticked row's name. It leaves names the reply
// does not list, reports exactly one change and hides the dialog.
TEST_F(GameListDialogTest, SaveStoresTickedGamesEncryptedAndRemovesUntickedOnes) {
  Store("Doom", "DoomWnd");
  Store("Unlisted", "kept");
  auto dialog = Open("Quake\nQuakeWnd\nDoom\nDoomWnd\n");
  Tick(*dialog, 0, true);
  Tick(*dialog, 1, false);
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);

  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(listChanges_, 1);
  EXPECT_FALSE(dialog->isVisible());
  // "Doom" was unticked and is gone; the kept "Unlisted" comes before the newly written entry.
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Unlisted", "Quake"}));
  EXPECT_EQ(StoredId("Quake"), "QuakeWnd");
  EXPECT_EQ(StoredId("Unlisted"), "kept") << "games the service no longer lists stay";
}

// The entry is ticked by its case-free match, so Save rewrites it. The listed spelling and the new
// identifier replace the old ones, and no lower-case copy remains.
TEST_F(GameListDialogTest, ResavingTakesTheListedSpellingAndTheNewIdentifier) {
  Store("quake", "old-id");
  auto dialog = Open("QUAKE\nnew-id\n");
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"QUAKE"});
  EXPECT_EQ(StoredId("QUAKE"), "new-id");
}

// Both rows carry the same name. The second row's untick removes what the ticked first row would
// store, so nothing is left.
TEST_F(GameListDialogTest, OfTwoItemsWithOneNameTheLaterDecides) {
  auto dialog = Open("Quake\nfirst\nQuake\nsecond\n");
  Tick(*dialog, 0, true);
  Tick(*dialog, 1, false);
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  EXPECT_TRUE(StoredNames().empty());
}

// Row 1 is the unpaired last name from the reply. Ticking it stores the name with an encrypted
// empty identifier.
TEST_F(GameListDialogTest, AnOddLastNameIsStoredWithAnEmptyIdentifier) {
  auto dialog = Open("Quake\nQuakeWnd\nDoom");
  Tick(*dialog, 1, true);
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"Doom"});
  EXPECT_EQ(StoredId("Doom"), "");
}

// The settings file is read as bytes before the dialog opens and compared after Cancel, so any
// write at all, even one rewriting the same values, would fail the check.
TEST_F(GameListDialogTest, CancelStoresNothingAndReportsNoChange) {
  Store("Doom", "DoomWnd");
  const std::string before = uitest::ReadFile(registry_.FilePath());
  auto dialog = Open("Quake\nQuakeWnd\nDoom\nDoomWnd\n");
  Tick(*dialog, 0, true);
  Tick(*dialog, 1, false);
  QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(listChanges_, 0);
  EXPECT_EQ(uitest::ReadFile(registry_.FilePath()), before);
}

// One error is recorded with its message unchanged. The dialog still opens, with no rows and the
// "onlineNote" label shown.
TEST_F(GameListDialogTest, FailedDownloadReachesTheHookAndOpensAnEmptyDialog) {
  Store("Doom", "DoomWnd");
  auto dialog = OpenWith([]() -> std::string {
    throw std::runtime_error("Socket Error # 10061\r\nConnection refused.");
  });
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Socket Error # 10061\r\nConnection refused.");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->GameChecks()->count(), 0);
  EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("onlineNote"))->isVisible());

  // Saving an empty list still reports one change. With no row unticked nothing is deleted, so the
  // stored game stays.
  QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  EXPECT_EQ(listChanges_, 1);
  EXPECT_EQ(StoredNames(), std::vector<std::string>{"Doom"});
}

// The file holds plain text instead of a registry export, so reading stored games fails. The error
// names the file and goes through the hook, while every listed row still appears, unticked.
TEST_F(GameListDialogTest, DamagedSettingsFileStillListsEveryGame) {
  std::filesystem::create_directories(registry_.FilePath().parent_path());
  std::ofstream(registry_.FilePath()) << "this is not a registry export\n";
  auto dialog = Open("Quake\nQuakeWnd\nDoom\nDoomWnd\n");
  EXPECT_EQ(Texts(dialog->GameChecks()), (std::vector<std::string>{"Quake", "Doom"}));
  EXPECT_EQ(Ticks(dialog->GameChecks()), (std::vector<bool>{false, false}));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("registry.reg"), std::string::npos) << errors_[0];
}

// Every visible direct child must lie inside the dialog's rectangle, and every label must be at
// least as wide as its size hint so its text is not cut off.
TEST_F(GameListDialogTest, ControlsFitTheDialog) {
  auto dialog = Open("Quake\nQuakeWnd\n");
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add/Remove Games"));
  EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
  for (QWidget* w : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisible()) continue;
    EXPECT_TRUE(dialog->rect().contains(w->geometry())) << w->objectName().toStdString();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      EXPECT_GE(label->width(), label->sizeHint().width());
    }
  }
}

// Exercises the real service download. A loopback server answers one request with a body of 17
// bytes (5 + 2 + 8 + 2, counting each CRLF), and KESTRAVA_SERVICE_HOST points the client at that
// server.
TEST_F(GameListDialogTest, DownloadsFromTheServiceThroughItsOwnClient) {
  test::LoopbackServer server(
      {{test::Reply("HTTP/1.1 200 OK\r\nContent-Length: 17\r\n"
                    "Connection: close\r\n\r\nQuake\r\nQuakeWnd\r\n",
                    test::Exchange::After::kClose)}});
  ::setenv("KESTRAVA_SERVICE_HOST", server.HostPort().c_str(), 1);
  // The variable is unset only after OpenWith returns, and the reply is still expected, so the
  // download must have read the host while the dialog was being opened.
  ui::QtEventPump pump;
  auto dialog = OpenWith(GameListDialog::ServiceDownload(pump));
  ::unsetenv("KESTRAVA_SERVICE_HOST");

  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(Texts(dialog->GameChecks()), std::vector<std::string>{"Quake"});
  EXPECT_EQ(Texts(dialog->GameIdList()), std::vector<std::string>{"QuakeWnd"});
  const std::vector<std::string> requests = server.AllRequests();
  ASSERT_EQ(requests.size(), 1u);
  // rfind with a start of 0 checks only whether the request begins with this GET line.
  EXPECT_EQ(requests[0].rfind("GET /gamelist.html HTTP/1.1\r\n", 0), 0u) << requests[0];
  // The request must carry exactly this User-Agent header line.
  EXPECT_NE(requests[0].find("User-Agent: Mozilla/3.0 (compatible; Indy Library)"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrava
