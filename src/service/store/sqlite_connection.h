#pragma once

// A thin owner of SQLite handles. Errors become StoreError with SQLite's own
// text. A connection is used by one thread at a time; its owner serialises.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "service/store/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kestrava::service {

// A failed SQLite call, with SQLite's extended result code.
class SqliteError : public StoreError {
 public:
  SqliteError(const std::string& what, int code) : StoreError(what), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

class SqliteStatement {
 public:
  SqliteStatement(sqlite3* db, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1. Text and blobs must outlive the statement's run.
  void Bind(int index, std::int64_t value);
  void BindText(int index, std::string_view text);
  void BindBlob(int index, std::string_view bytes);

  // Runs to the next row: true when there is one, false when done.
  bool Step();
  // Columns count from 0.
  std::int64_t Int(int column) const;
  std::string Text(int column) const;
  std::string Blob(int column) const;
  bool IsNull(int column) const;

  // Ends the run (and with it the read the statement holds) and clears the
  // parameters, ready for the next use.
  void Reset() noexcept;

 private:
  [[noreturn]] void Fail(int code, const char* what) const;

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// Resets a statement when the scope ends, whatever way it ends.
class StatementRun {
 public:
  explicit StatementRun(SqliteStatement& statement) : statement_(statement) {}
  ~StatementRun() { statement_.Reset(); }
  StatementRun(const StatementRun&) = delete;
  StatementRun& operator=(const StatementRun&) = delete;
  SqliteStatement* operator->() { return &statement_; }
  SqliteStatement& operator*() { return statement_; }

 private:
  SqliteStatement& statement_;
};

class SqliteConnection {
 public:
  // Opens (creating when missing) the database file.
  explicit SqliteConnection(const std::filesystem::path& file);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs statements that return nothing the caller needs.
  void Execute(std::string_view sql);
  SqliteStatement Prepare(std::string_view sql);
  // The rowid of the last insert on this connection.
  std::int64_t LastInsertId() const;
  // Calls onCommit with the WAL's frame count after every commit of this
  // connection. Replaces SQLite's automatic checkpoints on it.
  void OnWalCommit(std::function<void(int frames)> onCommit);
  // Copies what it can of the WAL into the database. A passive checkpoint
  // waits for nobody; a full one waits (up to the busy timeout) for other
  // checkpoints and writers. Returns the WAL's frame count and how many of
  // them are now copied, both -1 when it could not run.
  std::pair<int, int> Checkpoint(bool full = false);

 private:
  sqlite3* db_ = nullptr;
  std::string file_;
  std::function<void(int)> onWalCommit_;
};

// BEGIN IMMEDIATE on construction; ROLLBACK unless Commit() ran.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteConnection& connection);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void Commit();

 private:
  SqliteConnection& connection_;
  bool done_ = false;
};

}  // namespace kestrava::service
