// The SQLite store on a real database file in a temporary folder.

#include "service/store/sqlite_store.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/work_dir.h"

namespace kestrava::service {
namespace {

using testsupport::WorkDir;

class ServiceSqliteStoreTest : public testing::Test {
 protected:
  std::filesystem::path File() const { return work_.Path() / "service.db"; }

  // NewPicture only views its texts: the fixture keeps them.
  NewPicture Picture(std::int64_t sentMs, std::string_view jpeg, int number = 1) {
    NewPicture picture;
    picture.number = number;
    picture.game = "Xonotic";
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
  SqliteStore store(File());
  EXPECT_EQ(store.CreateAccount({"Bob", "$hash$", 1000}), Store::CreateResult::kCreated);
  const auto found = store.FindAccount("Bob");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "Bob");
  EXPECT_EQ(found->passwordHash, "$hash$");
  EXPECT_EQ(found->createdMs, 1000);
  EXPECT_FALSE(store.FindAccount("bob"));
  EXPECT_FALSE(store.FindAccount("Bo"));
}

TEST_F(ServiceSqliteStoreTest, ANameIsTakenWhateverItsCase) {
  SqliteStore store(File());
  ASSERT_EQ(store.CreateAccount({"Bob", "h1", 1}), Store::CreateResult::kCreated);
  EXPECT_EQ(store.CreateAccount({"Bob", "h2", 2}), Store::CreateResult::kNameTaken);
  EXPECT_EQ(store.CreateAccount({"BOB", "h3", 3}), Store::CreateResult::kNameTaken);
  EXPECT_EQ(store.FindAccount("Bob")->passwordHash, "h1");
  EXPECT_FALSE(store.FindAccount("BOB"));
}

TEST_F(ServiceSqliteStoreTest, KeepsTheNewestTenPicturesWithTheirBytes) {
  SqliteStore store(File());
  store.CreateAccount({"bob", "h", 1});
  std::vector<std::int64_t> ids;
  std::vector<std::string> jpegs;
  for (int i = 0; i < 13; ++i) {
    // Binary bytes with NULs, different for every picture.
    jpegs.push_back(std::string("\xff\xd8\0", 3) + std::string(100 + i, static_cast<char>(i)));
    const auto id = store.AddPicture("bob", Picture(1000 + i, jpegs.back(), i % 5 + 1));
    ASSERT_TRUE(id);
    if (!ids.empty()) {
      EXPECT_GT(*id, ids.back());
    }
    ids.push_back(*id);
  }
  const auto history = store.History("bob");
  ASSERT_EQ(history.size(), kHistoryLength);
  for (std::size_t i = 0; i < history.size(); ++i) {
    const std::size_t upload = 12 - i;  // newest first
    EXPECT_EQ(history[i].id, ids[upload]);
    EXPECT_EQ(history[i].sentMs, 1000 + static_cast<std::int64_t>(upload));
    EXPECT_EQ(history[i].number, static_cast<int>(upload % 5 + 1));
    EXPECT_EQ(history[i].message, "frag #" + std::to_string(upload % 5 + 1));
    EXPECT_EQ(history[i].game, "Xonotic");
    EXPECT_EQ(history[i].width, 64);
    EXPECT_EQ(history[i].height, 48);
    EXPECT_EQ(store.PictureJpeg("bob", ids[upload]), jpegs[upload]);
  }
  for (int dropped = 0; dropped < 3; ++dropped) {
    EXPECT_FALSE(store.PictureJpeg("bob", ids[dropped]));
  }
}

TEST_F(ServiceSqliteStoreTest, PicturesBelongToTheirAccount) {
  SqliteStore store(File());
  store.CreateAccount({"bob", "h", 1});
  store.CreateAccount({"eve", "h", 1});
  const auto id = store.AddPicture("bob", Picture(5, "bytes"));
  ASSERT_TRUE(id);
  EXPECT_FALSE(store.PictureJpeg("eve", *id));
  EXPECT_TRUE(store.History("eve").empty());
  EXPECT_FALSE(store.AddPicture("nobody", Picture(6, "bytes")));
  EXPECT_TRUE(store.History("nobody").empty());
  EXPECT_EQ(store.History("bob").size(), 1u);
}

TEST_F(ServiceSqliteStoreTest, LiveCamsAreLatestPicturesSinceATimeNewestFirst) {
  SqliteStore store(File());
  for (const char* name : {"ann", "bob", "cid"}) store.CreateAccount({name, "h", 1});
  store.AddPicture("ann", Picture(100, "a1"));
  store.AddPicture("bob", Picture(200, "b1"));
  store.AddPicture("ann", Picture(300, "a2", 2));
  store.AddPicture("cid", Picture(50, "c1"));

  const auto cams = store.CamsSince(100);
  ASSERT_EQ(cams.size(), 2u);
  EXPECT_EQ(cams[0].name, "ann");
  EXPECT_EQ(cams[0].latest.sentMs, 300);
  EXPECT_EQ(cams[0].latest.number, 2);
  EXPECT_EQ(cams[1].name, "bob");
  EXPECT_EQ(store.CamsSince(250).size(), 1u);
  EXPECT_EQ(store.CamsSince(0).size(), 3u);
  EXPECT_TRUE(store.CamsSince(301).empty());
}

TEST_F(ServiceSqliteStoreTest, DataAndInstanceTagSurviveReopening) {
  std::string tag;
  std::int64_t id = 0;
  {
    SqliteStore store(File());
    store.CreateAccount({"bob", "h", 1});
    id = *store.AddPicture("bob", Picture(5, "kept"));
    tag = store.InstanceTag();
  }
  SqliteStore reopened(File());
  EXPECT_EQ(reopened.InstanceTag(), tag);
  EXPECT_TRUE(reopened.FindAccount("bob"));
  EXPECT_EQ(reopened.PictureJpeg("bob", id), "kept");
  EXPECT_EQ(tag.size(), 12u);
  SqliteStore other(work_.Path() / "other.db");
  EXPECT_NE(other.InstanceTag(), tag);
}

TEST_F(ServiceSqliteStoreTest, WritersAndReadersRunTogether) {
  SqliteStore store(File());
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (const auto& name : names) store.CreateAccount({name, "h", 1});
  std::vector<std::thread> threads;
  for (const auto& name : names) {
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
  for (const auto& name : names) EXPECT_EQ(store.History(name).size(), kHistoryLength);
}

TEST_F(ServiceSqliteStoreTest, TheWalStartsOverUnderAStreamOfWrites) {
  // Small cycles: a step of 20 frames, a cycle of 100, at most 300.
  SqliteStoreOptions options;
  options.wal = {20, 100, 300};
  SqliteStore store(File(), options);
  store.CreateAccount({"bob", "h", 1});
  const std::string jpeg(20 * 1024, 'j');  // about 5 frames
  const int uploads = 600;                 // about 3000 frames, 12 MiB
  std::uintmax_t largest = 0;
  const std::filesystem::path wal = File().string() + "-wal";
  for (int i = 0; i < uploads; ++i) {
    ASSERT_TRUE(store.AddPicture("bob", Picture(i, jpeg)));
    std::error_code ignored;
    largest = std::max(largest, std::filesystem::file_size(wal, ignored));
  }
  // Without the cycles the WAL would hold every frame written.
  EXPECT_GT(largest, 0u);
  EXPECT_LT(largest, uploads * jpeg.size() / 3);
  EXPECT_EQ(store.History("bob").size(), kHistoryLength);
  EXPECT_EQ(store.History("bob").front().sentMs, uploads - 1);
}

TEST_F(ServiceSqliteStoreTest, RefusesADatabaseOfANewerVersion) {
  { SqliteStore store(File()); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  try {
    SqliteStore store(File());
    FAIL() << "opened";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos) << error.what();
  }
}

TEST_F(ServiceSqliteStoreTest, ReportsAFileThatIsNoDatabase) {
  std::ofstream(File()) << std::string(8192, 'x');
  try {
    SqliteStore store(File());
    FAIL() << "opened";
  } catch (const StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace kestrava::service
