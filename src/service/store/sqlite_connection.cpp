/*
 * Wraps a SQLite connection, its prepared statements and an immediate transaction in RAII types
 * that throw SqliteError with the failing step and SQLite's message. A statement is prepared from
 * a connection and used by binding, stepping through rows, reading columns and then Reset before
 * reuse. Bound text and blobs are not copied, so their bytes must stay alive until Reset. A
 * transaction begins on construction and rolls back on destruction unless Commit succeeded. The
 * owner must use each connection from only one thread at a time.
 */
#include "service/store/sqlite_connection.h"

#include <sqlite3.h>

#include <string>

namespace kestrava::service {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
  // Passing the length means the SQL need not end in a NUL. The persistent flag tells SQLite the
  // statement will be kept and reused.
  const int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
  if (code != SQLITE_OK) Fail(code, "prepare");
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(statement_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), statement_(other.statement_) {
  // The moved-from object holds a null statement, and finalizing a null statement does nothing.
  other.statement_ = nullptr;
}

void SqliteStatement::Fail(int code, const char* what) const {
  // The message is the connection's most recent error, so the text matches the code only when it
  // is read right after the failing call.
  throw SqliteError(std::string("database ") + what + " failed: " + sqlite3_errmsg(db_), code);
}

void SqliteStatement::Bind(int index, std::int64_t value) {
  const int code = sqlite3_bind_int64(statement_, index, value);
  if (code != SQLITE_OK) Fail(code, "bind");
}

void SqliteStatement::BindText(int index, std::string_view text) {
  const int code =
      sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (code != SQLITE_OK) Fail(code, "bind");
}

void SqliteStatement::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob is bound from a non-null pointer, or SQLite stores NULL.
  static const char kEmpty = 0;
  const int code = sqlite3_bind_blob64(statement_, index, bytes.empty() ? &kEmpty : bytes.data(),
                                       bytes.size(), SQLITE_STATIC);
  if (code != SQLITE_OK) Fail(code, "bind");
}

bool SqliteStatement::Step() {
  const int code = sqlite3_step(statement_);
  // A row is ready to read; false means the statement has finished.
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  Fail(code, "step");
}

std::int64_t SqliteStatement::Int(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::Text(int column) const {
  const auto* text = sqlite3_column_text(statement_, column);
  // The text is fetched before its size, the order SQLite needs for the size to describe that
  // text.
  const int size = sqlite3_column_bytes(statement_, column);
  // A NULL column gives an empty string, the same as empty text; IsNull tells the two apart.
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

std::string SqliteStatement::Blob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return bytes == nullptr ? std::string() : std::string(static_cast<const char*>(bytes), size);
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

void SqliteStatement::Reset() noexcept {
  sqlite3_reset(statement_);
  // Clearing the bindings after the reset drops the borrowed pointers, so a reused statement
  // cannot read stale buffers and any parameter left unbound is NULL.
  sqlite3_clear_bindings(statement_);
}

SqliteConnection::SqliteConnection(const std::filesystem::path& file) : file_(file.string()) {
  // One thread at a time per connection, guaranteed by the owner, so SQLite's
  // own per-connection mutex is not needed.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    // On a failed open db_ may still be a handle that carries the message and must be closed;
    // without a handle, the generic text for the code is used.
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    sqlite3_close(db_);
    throw SqliteError("cannot open the database " + file_ + ": " + reason, code);
  }
  // Codes passed to SqliteError are extended ones, such as SQLITE_BUSY_SNAPSHOT rather than plain
  // SQLITE_BUSY.
  sqlite3_extended_result_codes(db_, 1);
}

SqliteConnection::~SqliteConnection() {
  sqlite3_close(db_);
}

void SqliteConnection::Execute(std::string_view sql) {
  char* message = nullptr;
  // The copy supplies the NUL that sqlite3_exec needs; the text may hold several statements
  // separated by semicolons.
  const int code = sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    const std::string reason = message != nullptr ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw SqliteError("database " + file_ + ": " + reason, code);
  }
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql) {
  return SqliteStatement(db_, sql);
}

std::int64_t SqliteConnection::LastInsertId() const {
  return sqlite3_last_insert_rowid(db_);
}

void SqliteConnection::OnWalCommit(std::function<void(int frames)> onCommit) {
  // The callback is stored before the hook is installed. The hook keeps this pointer, so the
  // connection must stay at its address while the hook is set.
  onWalCommit_ = std::move(onCommit);
  sqlite3_wal_hook(
      db_,
      [](void* self, sqlite3*, const char*, int frames) {
        static_cast<SqliteConnection*>(self)->onWalCommit_(frames);
        return SQLITE_OK;
      },
      this);
}

std::pair<int, int> SqliteConnection::Checkpoint(bool full) {
  // These stay -1 when SQLite reports no counts, for example when the database is not in WAL mode.
  int frames = -1;
  int copied = -1;
  const int code = sqlite3_wal_checkpoint_v2(
      db_, nullptr, full ? SQLITE_CHECKPOINT_FULL : SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
  // Busy: another checkpoint runs, or a full one could not wait long enough.
  if (code != SQLITE_OK && code != SQLITE_BUSY) {
    throw SqliteError("database checkpoint failed: " + std::string(sqlite3_errmsg(db_)), code);
  }
  return {frames, copied};
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) {
  // IMMEDIATE takes the write lock at the start, so a busy database fails here rather than at the
  // first write.
  connection_.Execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
  // Nothing is rolled back after a successful Commit.
  if (done_) return;
  try {
    connection_.Execute("ROLLBACK");
  } catch (const SqliteError&) {
    // A failed statement may already have ended the transaction.
  }
}

void SqliteTransaction::Commit() {
  // If COMMIT throws, done_ stays false and the destructor still tries a ROLLBACK.
  connection_.Execute("COMMIT");
  done_ = true;
}

}  // namespace kestrava::service
