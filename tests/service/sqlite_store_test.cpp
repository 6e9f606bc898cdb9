// The SQLite store on a real database file in a temporary folder.

#include "service/store/sqlite_store.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/work_dir.h"

namespace kestrava::service {
namespace {

using testsupport::WorkDir;

// Every TEST_F builds a fresh fixture, and so a fresh work_; the database, its WAL and the picture
// folder all live under it.
class ServiceSqliteStoreTest : public testing::Test {
 protected:
  std::filesystem::path File() const { return work_.Path() / "service.db"; }
  std::filesystem::path Pictures() const { return work_.Path() / "pictures"; }

  // Where a picture's file belongs: a folder per last two hex digits.
  std::filesystem::path FileOf(std::int64_t id) const {
    char folder[3];
    // Two lowercase hex digits of id % 256; the buffer of 3 holds them plus the terminating NUL.
    // For example, id 300 gives 300 % 256 = 44 = 0x2c, so the path is pictures/2c/300.jpg.
    std::snprintf(folder, sizeof folder, "%02x", static_cast<unsigned>(id % 256));
    return Pictures() / folder / (std::to_string(id) + ".jpg");
  }

  // Every file under the picture folder.
  std::set<std::filesystem::path> PictureFolderFiles() const {
    std::set<std::filesystem::path> files;
    // The iterator throws if Pictures() does not exist, so this is only called after the store has
    // written there.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Pictures())) {
      if (!entry.is_directory()) files.insert(entry.path());
    }
    return files;
  }

  // NewPicture only views its texts: the fixture keeps them.
  NewPicture Picture(std::int64_t sentMs, std::string_view jpeg, int number = 1) {
    NewPicture picture;
    picture.number = number;
    picture.game = "Xonotic";
    // messages_ is a deque, so emplace_back never moves existing strings, and the views held by
    // earlier NewPicture values stay valid.
    picture.message = messages_.emplace_back("frag #" + std::to_string(number));
    picture.sentMs = sentMs;
    picture.width = 64;
    picture.height = 48;
    picture.jpeg = jpeg;
    return picture;
  }

  WorkDir work_{"kestrava-store"};
  std::deque<std::string> messages_;
};

TEST_F(ServiceSqliteStoreTest, CreatesAndFindsAccountsByExactName) {
  SqliteStore store(File(), Pictures());
  EXPECT_EQ(store.CreateAccount({"Bob", "$hash$", 1000}), Store::CreateResult::kCreated);
  const auto found = store.FindAccount("Bob");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Bob");
  EXPECT_EQ(found->passwordHash, "$hash$");
  EXPECT_EQ(found->createdMs, 1000);
  // Lookup is exact: a different case or a prefix of the name finds nothing.
  EXPECT_FALSE(store.FindAccount("bob"));
  EXPECT_FALSE(store.FindAccount("Bo"));
}

TEST_F(ServiceSqliteStoreTest, ANameIsTakenWhateverItsCase) {
  SqliteStore store(File(), Pictures());
  ASSERT_EQ(store.CreateAccount({"Bob", "h1", 1}), Store::CreateResult::kCreated);
  EXPECT_EQ(store.CreateAccount({"Bob", "h2", 2}), Store::CreateResult::kNameTaken);
  // Creation compares names without regard to case, but FindAccount compares them exactly, so
  // "BOB" is refused yet cannot be found.
  EXPECT_EQ(store.CreateAccount({"BOB", "h3", 3}), Store::CreateResult::kNameTaken);
  EXPECT_EQ(store.FindAccount("Bob")->passwordHash, "h1");
  EXPECT_FALSE(store.FindAccount("BOB"));
}

TEST_F(ServiceSqliteStoreTest, KeepsTheNewestTenPicturesWithTheirBytes) {
  SqliteStore store(File(), Pictures());
  store.CreateAccount({"bob", "h", 1});
  std::vector<std::int64_t> ids;
  std::vector<std::string> jpegs;
  for (int i = 0; i < 13; ++i) {
    // Binary bytes with NULs, different for every picture.
    jpegs.push_back(std::string("\xff\xd8\0", 3) + std::string(100 + i, static_cast<char>(i)));
    // The number cycles from 1 to 5; upload 12 gets 12 % 5 + 1 = 3.
    const auto id = store.AddPicture("bob", Picture(1000 + i, jpegs.back(), i % 5 + 1));
    ASSERT_TRUE(id);
    if (!ids.empty()) {
      // Ids must grow with each upload, which is how history order is checked below.
      EXPECT_GT(*id, ids.back());
    }
    ids.push_back(*id);
  }
  const auto history = store.History("bob");
  ASSERT_EQ(history.size(), kHistoryLength);
  for (std::size_t i = 0; i < history.size(); ++i) {
    // Index 0 is upload 12 and index 9 is upload 3, so uploads 0 to 2 are the ones trimmed.
    const std::size_t upload = 12 - i;  // newest first
    EXPECT_EQ(history[i].id, ids[upload]);
    EXPECT_EQ(history[i].sentMs, 1000 + static_cast<std::int64_t>(upload));
    EXPECT_EQ(history[i].number, static_cast<int>(upload % 5 + 1));
    EXPECT_EQ(history[i].message, "frag #" + std::to_string(upload % 5 + 1));
    EXPECT_EQ(history[i].game, "Xonotic");
    EXPECT_EQ(history[i].width, 64);
    EXPECT_EQ(history[i].height, 48);
    // Reading through PictureJpeg checks that the bytes, NULs included, come back unchanged.
    EXPECT_EQ(store.PictureJpeg("bob", ids[upload]), jpegs[upload]);
  }
  for (int dropped = 0; dropped < 3; ++dropped) {
    EXPECT_FALSE(store.PictureJpeg("bob", ids[dropped]));
  }
  // One file per kept picture, named by its id; dropped ones are deleted.
  std::set<std::filesystem::path> kept;
  for (std::size_t i = 3; i < ids.size(); ++i) {
    kept.insert(FileOf(ids[i]));
  }
  // Comparing whole sets proves that the dropped pictures' files are gone, not merely that the
  // kept ones exist.
  EXPECT_EQ(PictureFolderFiles(), kept);
}

TEST_F(ServiceSqliteStoreTest, PicturesBelongToTheirAccount) {
  SqliteStore store(File(), Pictures());
  store.CreateAccount({"bob", "h", 1});
  store.CreateAccount({"eve", "h", 1});
  const auto id = store.AddPicture("bob", Picture(5, "bytes"));
  ASSERT_TRUE(id);
  EXPECT_FALSE(store.PictureJpeg("eve", *id));
  EXPECT_TRUE(store.History("eve").empty());
  // Adding a picture for an unknown account returns an empty result instead of throwing.
  EXPECT_FALSE(store.AddPicture("nobody", Picture(6, "bytes")));
  EXPECT_TRUE(store.History("nobody").empty());
  EXPECT_EQ(store.History("bob").size(), 1u);
}

TEST_F(ServiceSqliteStoreTest, LiveCamsAreLatestPicturesSinceATimeNewestFirst) {
  SqliteStore store(File(), Pictures());
  for (const char* name : {"ann", "bob", "cid"}) store.CreateAccount({name, "h", 1});
  store.AddPicture("ann", Picture(100, "a1"));
  store.AddPicture("bob", Picture(200, "b1"));
  store.AddPicture("ann", Picture(300, "a2", 2));
  store.AddPicture("cid", Picture(50, "c1"));

  // The result has one entry per account whose latest picture passes the time, newest first: ann
  // (300) comes before bob (200), and cid's latest, at 50, is left out.
  const auto cams = store.CamsSince(100);
  ASSERT_EQ(cams.size(), 2u);
  EXPECT_EQ(cams[0].name, "ann");
  EXPECT_EQ(cams[0].latest.sentMs, 300);
  EXPECT_EQ(cams[0].latest.number, 2);
  EXPECT_EQ(cams[1].name, "bob");
  EXPECT_EQ(store.CamsSince(250).size(), 1u);
  EXPECT_EQ(store.CamsSince(0).size(), 3u);
  // 301 is later than the newest picture of every account.
  EXPECT_TRUE(store.CamsSince(301).empty());
}

TEST_F(ServiceSqliteStoreTest, DataAndInstanceTagSurviveReopening) {
  std::string tag;
  std::int64_t id = 0;
  {
    SqliteStore store(File(), Pictures());
    store.CreateAccount({"bob", "h", 1});
    id = *store.AddPicture("bob", Picture(5, "kept"));
    tag = store.InstanceTag();
  }
  SqliteStore reopened(File(), Pictures());
  EXPECT_EQ(reopened.InstanceTag(), tag);
  EXPECT_TRUE(reopened.FindAccount("bob"));
  EXPECT_EQ(reopened.PictureJpeg("bob", id), "kept");
  // The tag is 12 characters long, and the other database below gets a different one.
  EXPECT_EQ(tag.size(), 12u);
  SqliteStore other(work_.Path() / "other.db", work_.Path() / "other-pictures");
  EXPECT_NE(other.InstanceTag(), tag);
}

TEST_F(ServiceSqliteStoreTest, WritersAndReadersRunTogether) {
  SqliteStore store(File(), Pictures());
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (const auto& name : names) store.CreateAccount({name, "h", 1});
  std::vector<std::thread> threads;
  for (const auto& name : names) {
    // Each thread uploads 30 pictures to its own account while reading every account. An ASSERT
    // failure inside the lambda ends only that thread's loop.
    threads.emplace_back([&store, name] {
      const std::string jpeg(2000, 'p');
      NewPicture picture;
      picture.game = "g";
      picture.message = "m";
      picture.jpeg = jpeg;
      for (int i = 0; i < 30; ++i) {
        picture.sentMs = i;
        ASSERT_TRUE(store.AddPicture(name, picture));
        EXPECT_LE(store.History(name).size(), kHistoryLength);
        EXPECT_FALSE(store.CamsSince(0).empty());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // With 30 uploads per account, each history ends up trimmed to exactly kHistoryLength.
  for (const auto& name : names) EXPECT_EQ(store.History(name).size(), kHistoryLength);
}

TEST_F(ServiceSqliteStoreTest, TheWalStartsOverUnderAStreamOfWrites) {
  // Small cycles: a step of 20 frames, a cycle of 100, at most 300.
  SqliteStoreOptions options;
  options.wal = {20, 100, 300};
  SqliteStore store(File(), Pictures(), options);
  store.CreateAccount({"bob", "h", 1});
  // Picture bytes stay out of the database; a long message fills frames.
  const std::string message(20 * 1024, 'm');  // about 5 frames
  const int uploads = 600;                    // about 3000 frames, 12 MiB
  std::uintmax_t largest = 0;
  // SQLite keeps the write-ahead log beside the database, at its path plus "-wal".
  const std::filesystem::path wal = File().string() + "-wal";
  for (int i = 0; i < uploads; ++i) {
    NewPicture picture = Picture(i, "jpeg");
    picture.message = message;
    ASSERT_TRUE(store.AddPicture("bob", picture));
    std::error_code ignored;
    // Records the peak WAL size after each upload, because a reset shrinks the file again.
    largest = std::max(largest, std::filesystem::file_size(wal, ignored));
  }
  // Without the cycles the WAL would hold every frame written.
  EXPECT_GT(largest, 0u);
  // The bound is 600 × 20480 / 3 = 4,096,000 bytes, one third of the message bytes written.
  EXPECT_LT(largest, uploads * message.size() / 3);
  EXPECT_EQ(store.History("bob").size(), kHistoryLength);
  // front() is the newest upload, sent at 599.
  EXPECT_EQ(store.History("bob").front().sentMs, uploads - 1);
}

TEST_F(ServiceSqliteStoreTest, OpeningDeletesTheFilesNoPictureNames) {
  std::vector<std::int64_t> ids;
  {
    SqliteStore store(File(), Pictures());
    store.CreateAccount({"bob", "h", 1});
    for (const char* jpeg : {"one", "two"})
      ids.push_back(*store.AddPicture("bob", Picture(1, jpeg)));
  }
  // What a killed process leaves: a picture written but never committed,
  // ones half written, one whose row was trimmed; and files by other names.
  const std::vector<std::filesystem::path> strays = {
      FileOf(ids.back() + 1),
      FileOf(ids.back() + 2).replace_extension(".jpg.tmp"),
      FileOf(999),
      FileOf(ids[0]).parent_path() / ("0" + std::to_string(ids[0]) + ".jpg"),
      FileOf(ids[0]).parent_path() / "notes.txt",
      Pictures() / "ff" / (std::to_string(ids[0]) + ".jpg"),
      Pictures() / "incoming" / "1.jpg.tmp"};
  // Each stray gets its folder created first, including "ff" and "incoming", and is then filled
  // with some text.
  for (const auto& stray : strays) {
    std::filesystem::create_directories(stray.parent_path());
    std::ofstream(stray) << "stray";
  }
  const std::set<std::filesystem::path> pictures = {FileOf(ids[0]), FileOf(ids[1])};
  std::set<std::filesystem::path> all = pictures;
  all.insert(strays.begin(), strays.end());

  // The account commands may run beside the service: they leave files alone.
  SqliteStoreOptions administrator;
  // With sweepPictureFiles off, opening leaves every stray in place. The next open, with default
  // options, must then remove all of them.
  administrator.sweepPictureFiles = false;
  { SqliteStore store(File(), Pictures(), administrator); }
  EXPECT_EQ(PictureFolderFiles(), all);

  SqliteStore store(File(), Pictures());
  EXPECT_EQ(PictureFolderFiles(), pictures);
  // The sweep keeps the two committed pictures' bytes intact.
  EXPECT_EQ(store.PictureJpeg("bob", ids[0]), "one");
  EXPECT_EQ(store.PictureJpeg("bob", ids[1]), "two");
  // The next picture takes the id of the one that was never committed.
  const auto next = store.AddPicture("bob", Picture(2, "three"));
  ASSERT_TRUE(next);
  EXPECT_EQ(store.PictureJpeg("bob", *next), "three");
}

TEST_F(ServiceSqliteStoreTest, APictureWhoseFileIsMissingHasNoBytes) {
  std::int64_t id = 0;
  {
    SqliteStore store(File(), Pictures());
    store.CreateAccount({"bob", "h", 1});
    id = *store.AddPicture("bob", Picture(5, "gone"));
    // The file is removed behind the store's back, leaving the row with nothing to read.
    std::filesystem::remove(FileOf(id));
    EXPECT_FALSE(store.PictureJpeg("bob", id));
  }
  // It still opens, and keeps the row and its details.
  SqliteStore store(File(), Pictures());
  EXPECT_FALSE(store.PictureJpeg("bob", id));
  ASSERT_EQ(store.History("bob").size(), 1u);
  EXPECT_EQ(store.History("bob").front().id, id);
  // A missing file does not block later uploads.
  const auto next = store.AddPicture("bob", Picture(6, "here"));
  ASSERT_TRUE(next);
  EXPECT_EQ(store.PictureJpeg("bob", *next), "here");
}

TEST_F(ServiceSqliteStoreTest, APictureWhoseFileCannotBeWrittenIsNotStored) {
  SqliteStore store(File(), Pictures());
  store.CreateAccount({"bob", "h", 1});
  // A file where the first picture's folder belongs.
  std::ofstream(FileOf(1).parent_path()) << "in the way";
  // This relies on the first picture in a new database getting id 1, whose folder is blocked by a
  // regular file. The error must name the file's path.
  try {
    store.AddPicture("bob", Picture(5, "lost"));
    FAIL() << "stored";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find(FileOf(1).string()), std::string::npos)
        << error.what();
  }
  // A failed file write leaves no row behind, so neither the history nor the cam list shows it.
  EXPECT_TRUE(store.History("bob").empty());
  EXPECT_TRUE(store.CamsSince(0).empty());

  // Once the obstacle is removed, the same store accepts an upload again.
  std::filesystem::remove(FileOf(1).parent_path());
  const auto id = store.AddPicture("bob", Picture(6, "kept"));
  ASSERT_TRUE(id);
  EXPECT_EQ(store.PictureJpeg("bob", *id), "kept");
  EXPECT_EQ(store.History("bob").size(), 1u);
}

TEST_F(ServiceSqliteStoreTest, MovesThePictureBytesOfAnOlderDatabaseIntoFiles) {
  // The layout before picture files: the bytes in the pictures table.
  sqlite3* db = nullptr;
  // A version-1 database is built by hand with raw SQLite, with the picture bytes kept in the jpeg
  // column.
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  const char* older = R"sql(
    PRAGMA journal_mode=WAL;
    CREATE TABLE service_settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
    INSERT INTO service_settings VALUES('instance', 'a1b2c3d4e5f6');
    CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
      password_hash TEXT NOT NULL, created_ms INTEGER NOT NULL);
    CREATE UNIQUE INDEX accounts_by_folded_name ON accounts(name COLLATE NOCASE);
    CREATE TABLE pictures(id INTEGER PRIMARY KEY AUTOINCREMENT,
      account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
      number INTEGER NOT NULL, game TEXT NOT NULL, message TEXT NOT NULL,
      sent_ms INTEGER NOT NULL, width INTEGER NOT NULL, height INTEGER NOT NULL,
      jpeg BLOB NOT NULL);
    CREATE INDEX pictures_by_account ON pictures(account_id, id);
    CREATE INDEX pictures_by_time ON pictures(sent_ms);
    INSERT INTO accounts VALUES(1, 'bob', 'h', 1);
    INSERT INTO pictures VALUES(7, 1, 1, 'g', 'first', 10, 64, 48, x'ffd80001');
    INSERT INTO pictures VALUES(9, 1, 2, 'g', 'second', 20, 64, 48, x'ffd80002');
    PRAGMA user_version=1;
  )sql";
  // sqlite3_exec runs every statement in the string, in order.
  ASSERT_EQ(sqlite3_exec(db, older, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  // Opening migrates the database: the bytes move into files named by the old ids, and the stored
  // instance tag is kept.
  SqliteStore store(File(), Pictures());
  EXPECT_EQ(store.InstanceTag(), "a1b2c3d4e5f6");
  EXPECT_EQ(store.PictureJpeg("bob", 7), std::string("\xff\xd8\x00\x01", 4));
  EXPECT_EQ(store.PictureJpeg("bob", 9), std::string("\xff\xd8\x00\x02", 4));
  // Only the two migrated files exist, for example pictures/07/7.jpg.
  EXPECT_EQ(PictureFolderFiles(), (std::set<std::filesystem::path>{FileOf(7), FileOf(9)}));
  ASSERT_EQ(store.History("bob").size(), 2u);
  EXPECT_EQ(store.History("bob").front().message, "second");
  const auto next = store.AddPicture("bob", Picture(30, "third"));
  ASSERT_TRUE(next);
  // New uploads get ids above the highest migrated one.
  EXPECT_GT(*next, 9);
  EXPECT_EQ(store.PictureJpeg("bob", *next), "third");
}

TEST_F(ServiceSqliteStoreTest, RefusesADatabaseOfANewerVersion) {
  { SqliteStore store(File(), Pictures()); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  // user_version is raised past any version the store knows, so the next open must refuse the
  // file.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  try {
    SqliteStore store(File(), Pictures());
    FAIL() << "opened";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos) << error.what();
  }
}

TEST_F(ServiceSqliteStoreTest, ReportsAFileThatIsNoDatabase) {
  // 8192 bytes of 'x' carry no SQLite header, so opening fails with SQLite's "not a database"
  // error.
  std::ofstream(File()) << std::string(8192, 'x');
  try {
    SqliteStore store(File(), Pictures());
    FAIL() << "opened";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace kestrava::service
