#include "service/store/sqlite_store.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <unordered_set>
#include <utility>

namespace kestrava::service {
namespace {

// 1 kept the picture bytes in the pictures table; 2 keeps them in files.
constexpr int kSchemaVersion = 2;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS service_settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  created_ms INTEGER NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS accounts_by_folded_name ON accounts(name COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS pictures(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,
  game TEXT NOT NULL,
  message TEXT NOT NULL,
  sent_ms INTEGER NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS pictures_by_account ON pictures(account_id, id);
CREATE INDEX IF NOT EXISTS pictures_by_time ON pictures(sent_ms);
INSERT OR IGNORE INTO service_settings(key, value) VALUES('instance', lower(hex(randomblob(6))));
)sql";

constexpr const char* kPictureColumns = "id, number, game, message, sent_ms, width, height";

void Configure(SqliteConnection& db) {
  db.Execute("PRAGMA busy_timeout=5000");
  db.Execute("PRAGMA foreign_keys=ON");
  db.Execute("PRAGMA synchronous=NORMAL");
}

PictureInfo ReadPictureInfo(const SqliteStatement& row, int first) {
  PictureInfo info;
  info.id = row.Int(first);
  info.number = static_cast<int>(row.Int(first + 1));
  info.game = row.Text(first + 2);
  info.message = row.Text(first + 3);
  info.sentMs = row.Int(first + 4);
  info.width = static_cast<int>(row.Int(first + 5));
  info.height = static_cast<int>(row.Int(first + 6));
  return info;
}

}  // namespace

struct SqliteStore::Writer {
  explicit Writer(const std::filesystem::path& file)
      : db(file),
        insertAccount(
            db.Prepare("INSERT INTO accounts(name, password_hash, created_ms) VALUES(?1, ?2, ?3)")),
        accountId(db.Prepare("SELECT id FROM accounts WHERE name = ?1")),
        insertPicture(db.Prepare(
            "INSERT INTO pictures(account_id, number, game, message, sent_ms, width, height) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)")),
        beyondHistory(db.Prepare(
            "SELECT id FROM pictures WHERE account_id = ?1 ORDER BY id DESC LIMIT -1 OFFSET ?2")),
        deletePicture(db.Prepare("DELETE FROM pictures WHERE id = ?1")) {}

  SqliteConnection db;
  SqliteStatement insertAccount;
  SqliteStatement accountId;
  SqliteStatement insertPicture;
  SqliteStatement beyondHistory;
  SqliteStatement deletePicture;
};

struct SqliteStore::Reader {
  explicit Reader(const std::filesystem::path& file)
      : db(file),
        findAccount(
            db.Prepare("SELECT name, password_hash, created_ms FROM accounts WHERE name = ?1")),
        history(db.Prepare(std::string("SELECT ") + kPictureColumns +
                           " FROM pictures WHERE account_id = (SELECT id FROM accounts WHERE "
                           "name = ?1) ORDER BY id DESC LIMIT ?2")),
        pictureExists(db.Prepare(
            "SELECT 1 FROM pictures WHERE id = ?2 AND account_id = (SELECT id FROM accounts "
            "WHERE name = ?1)")),
        camsSince(db.Prepare(
            "SELECT a.name, p.id, p.number, p.game, p.message, p.sent_ms, p.width, p.height "
            "FROM pictures p JOIN accounts a ON a.id = p.account_id WHERE p.sent_ms >= ?1 AND "
            "p.id = (SELECT MAX(id) FROM pictures q WHERE q.account_id = p.account_id) "
            "ORDER BY p.sent_ms DESC, p.id DESC")) {
    Configure(db);
    db.Execute("PRAGMA query_only=ON");
  }

  SqliteConnection db;
  SqliteStatement findAccount;
  SqliteStatement history;
  SqliteStatement pictureExists;
  SqliteStatement camsSince;
};

// Lends one read connection for a scope; waits while all are lent.
class SqliteStore::ReaderLease {
 public:
  explicit ReaderLease(SqliteStore& store) : store_(store) {
    std::unique_lock lock(store_.readersMutex_);
    store_.readerReturned_.wait(lock, [&] { return !store_.idleReaders_.empty(); });
    reader_ = std::move(store_.idleReaders_.back());
    store_.idleReaders_.pop_back();
  }
  ~ReaderLease() {
    {
      std::lock_guard lock(store_.readersMutex_);
      store_.idleReaders_.push_back(std::move(reader_));
    }
    store_.readerReturned_.notify_one();
  }
  ReaderLease(const ReaderLease&) = delete;
  ReaderLease& operator=(const ReaderLease&) = delete;
  Reader* operator->() { return reader_.get(); }

 private:
  SqliteStore& store_;
  std::unique_ptr<Reader> reader_;
};

namespace {

// Moves the picture bytes of a database made before pictures were files out
// into their files, inside the caller's transaction: when it is interrupted,
// the next start does it again and overwrites what was written.
void MovePictureBytesToFiles(SqliteConnection& db, PictureFiles& files) {
  auto pictures = db.Prepare("SELECT id, jpeg FROM pictures");
  while (pictures.Step()) files.Write(pictures.Int(0), pictures.Blob(1));
  pictures.Reset();
  db.Execute("ALTER TABLE pictures DROP COLUMN jpeg");
}

// Start-up: files that no row names go (a kill came between writing a
// picture and committing it, or between deleting rows and their files);
// rows whose file is missing stay and show as having no picture.
void SweepPictureFiles(SqliteConnection& db, PictureFiles& files) {
  std::unordered_set<std::int64_t> ids;
  auto select = db.Prepare("SELECT id FROM pictures");
  while (select.Step()) ids.insert(select.Int(0));
  select.Reset();
  const auto swept = files.RemoveAllBut([&](std::int64_t id) { return ids.count(id) != 0; });
  if (swept.removed > 0) {
    std::fprintf(stderr, "kestrava-service: removed %d picture files that no picture names\n",
                 swept.removed);
  }
  if (static_cast<std::size_t>(swept.kept) < ids.size()) {
    std::fprintf(stderr, "kestrava-service: %zu pictures have lost their file in %s\n",
                 ids.size() - static_cast<std::size_t>(swept.kept), files.Folder().c_str());
  }
}

}  // namespace

SqliteStore::SqliteStore(const std::filesystem::path& file,
                         const std::filesystem::path& pictureFolder,
                         const SqliteStoreOptions& options)
    : files_(pictureFolder) {
  {
    // The schema comes first, from a connection of its own: the writer's
    // statements are prepared against tables that must already exist.
    SqliteConnection setup(file);
    setup.Execute("PRAGMA busy_timeout=5000");
    setup.Execute("PRAGMA journal_mode=WAL");
    SqliteTransaction transaction(setup);
    auto version = setup.Prepare("PRAGMA user_version");
    version.Step();
    const auto found = version.Int(0);
    version.Reset();
    if (found > kSchemaVersion) {
      throw StoreError("the database " + file.string() +
                       " was made by a newer version of kestrava-service");
    }
    setup.Execute(kSchema);
    if (found == 1) MovePictureBytesToFiles(setup, files_);
    setup.Execute("PRAGMA user_version=" + std::to_string(kSchemaVersion));
    auto tag = setup.Prepare("SELECT value FROM service_settings WHERE key = 'instance'");
    tag.Step();
    instanceTag_ = tag.Text(0);
    tag.Reset();
    transaction.Commit();
    // The bytes moved out leave free pages behind.
    if (found == 1) setup.Execute("VACUUM");
    if (options.sweepPictureFiles) SweepPictureFiles(setup, files_);
  }
  writer_ = std::make_unique<Writer>(file);
  Configure(writer_->db);
  // A WAL that grew during a burst shrinks again when it starts over.
  writer_->db.Execute("PRAGMA journal_size_limit=67108864");
  checkpointer_ = std::make_unique<WalCheckpointer>(file, options.wal);
  // Runs inside SQLite's commit: it only takes note; CopyWalIfAsked acts.
  writer_->db.OnWalCommit([this](int frames) { writerCopy_ = checkpointer_->Committed(frames); });
  for (std::size_t i = 0; i < std::max<std::size_t>(options.readers, 1); ++i) {
    idleReaders_.push_back(std::make_unique<Reader>(file));
  }
}

SqliteStore::~SqliteStore() = default;

void SqliteStore::CopyWalIfAsked() {
  const auto copy = std::exchange(writerCopy_, WalCheckpointer::WriterCopy::kNone);
  if (copy == WalCheckpointer::WriterCopy::kNone) return;
  checkpointer_->BeginWriterCopy();
  std::pair<int, int> result{-1, -1};
  try {
    result = writer_->db.Checkpoint(copy == WalCheckpointer::WriterCopy::kAll);
  } catch (const StoreError&) {
    // The write itself is done; the next one tries again.
  }
  checkpointer_->WriterCheckpointed(result.first, result.second);
}

Store::CreateResult SqliteStore::CreateAccount(const Account& account) {
  std::lock_guard lock(writerMutex_);
  SqliteTransaction transaction(writer_->db);
  StatementRun insert(writer_->insertAccount);
  insert->BindText(1, account.name);
  insert->BindText(2, account.passwordHash);
  insert->Bind(3, account.createdMs);
  try {
    insert->Step();
  } catch (const SqliteError& error) {
    // The unique indexes refuse a second account of the same name.
    if (error.Code() == SQLITE_CONSTRAINT_UNIQUE) return CreateResult::kNameTaken;
    throw;
  }
  transaction.Commit();
  CopyWalIfAsked();
  return CreateResult::kCreated;
}

std::optional<Account> SqliteStore::FindAccount(std::string_view name) {
  ReaderLease reader(*this);
  StatementRun find(reader->findAccount);
  find->BindText(1, name);
  if (!find->Step()) return std::nullopt;
  return Account{find->Text(0), find->Text(1), find->Int(2)};
}

std::optional<std::int64_t> SqliteStore::AddPicture(std::string_view name,
                                                    const NewPicture& picture) {
  // The bytes are written before the lock, beside other uploads.
  PictureFiles::Staged staged = files_.Stage(picture.jpeg);
  std::unique_lock lock(writerMutex_);
  SqliteTransaction transaction(writer_->db);
  std::int64_t account = 0;
  {
    StatementRun find(writer_->accountId);
    find->BindText(1, name);
    if (!find->Step()) return std::nullopt;
    account = find->Int(0);
  }
  {
    StatementRun insert(writer_->insertPicture);
    insert->Bind(1, account);
    insert->Bind(2, picture.number);
    insert->BindText(3, picture.game);
    insert->BindText(4, picture.message);
    insert->Bind(5, picture.sentMs);
    insert->Bind(6, picture.width);
    insert->Bind(7, picture.height);
    insert->Step();
  }
  const std::int64_t id = writer_->db.LastInsertId();
  // The file is complete before the row that names it is committed.
  files_.Place(staged, id);
  std::vector<std::int64_t> dropped;
  try {
    {
      StatementRun beyond(writer_->beyondHistory);
      beyond->Bind(1, account);
      beyond->Bind(2, static_cast<std::int64_t>(kHistoryLength));
      while (beyond->Step()) dropped.push_back(beyond->Int(0));
    }
    for (const std::int64_t old : dropped) {
      StatementRun remove(writer_->deletePicture);
      remove->Bind(1, old);
      remove->Step();
    }
    transaction.Commit();
  } catch (...) {
    // Rolled back: the id will be handed out again.
    files_.Remove(id);
    throw;
  }
  CopyWalIfAsked();
  // The committed transaction has nothing left to do with the connection.
  lock.unlock();
  // Rows first, then files: a reader never finds a row without its file
  // (but one that asked just before may find the file gone). Outside the
  // lock, as deleting a file may wait for the file system's journal.
  for (const std::int64_t old : dropped) files_.Remove(old);
  return id;
}

std::vector<PictureInfo> SqliteStore::History(std::string_view name) {
  ReaderLease reader(*this);
  StatementRun history(reader->history);
  history->BindText(1, name);
  history->Bind(2, static_cast<std::int64_t>(kHistoryLength));
  std::vector<PictureInfo> pictures;
  while (history->Step()) pictures.push_back(ReadPictureInfo(*history, 0));
  return pictures;
}

bool SqliteStore::PictureExists(std::string_view name, std::int64_t id) {
  ReaderLease reader(*this);
  StatementRun select(reader->pictureExists);
  select->BindText(1, name);
  select->Bind(2, id);
  return select->Step();
}

std::optional<std::string> SqliteStore::PictureJpeg(std::string_view name, std::int64_t id) {
  if (!PictureExists(name, id)) return std::nullopt;
  std::string error;
  auto jpeg = files_.Read(id, &error);
  // A picture dropped from the history since the check above is no fault.
  if (!jpeg && PictureExists(name, id)) {
    std::fprintf(stderr, "kestrava-service: picture %lld of %.*s has no file: %s\n",
                 static_cast<long long>(id), static_cast<int>(name.size()), name.data(),
                 error.c_str());
  }
  return jpeg;
}

std::vector<LiveCam> SqliteStore::CamsSince(std::int64_t sinceMs) {
  ReaderLease reader(*this);
  StatementRun select(reader->camsSince);
  select->Bind(1, sinceMs);
  std::vector<LiveCam> cams;
  while (select->Step()) cams.push_back(LiveCam{select->Text(0), ReadPictureInfo(*select, 1)});
  return cams;
}

}  // namespace kestrava::service
