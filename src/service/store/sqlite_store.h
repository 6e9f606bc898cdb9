#pragma once

// The store in one SQLite file and a folder of picture files (see
// PictureFiles). Writes go through one connection under a
// mutex, each in one short transaction; reads share a few connections of
// their own, which WAL lets run beside the writer; WalCheckpointer copies
// the WAL into the database beside both. A committed write is in the WAL
// file before its call returns, so it survives the process being killed
// (synchronous=NORMAL trades only the last writes before a power loss for
// speed; the file stays consistent).

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "service/store/picture_files.h"
#include "service/store/sqlite_connection.h"
#include "service/store/store.h"
#include "service/store/wal_checkpointer.h"

namespace kestrava::service {

struct SqliteStoreOptions {
  std::size_t readers = 4;
  WalLimits wal;
  // Delete the picture files no row names when opening. Only for the one
  // process that writes pictures: another's upload may have written its
  // file and not yet committed its row.
  bool sweepPictureFiles = true;
};

class SqliteStore final : public Store {
 public:
  // Opens or creates the database file and the folder of its pictures, and
  // deletes the picture files no row names; throws StoreError with the
  // reason. Each database needs a picture folder of its own.
  SqliteStore(const std::filesystem::path& file, const std::filesystem::path& pictureFolder,
              const SqliteStoreOptions& options = {});
  ~SqliteStore() override;

  CreateResult CreateAccount(const Account& account) override;
  std::optional<Account> FindAccount(std::string_view name) override;
  std::optional<std::int64_t> AddPicture(std::string_view name, const NewPicture& picture) override;
  std::vector<PictureInfo> History(std::string_view name) override;
  std::optional<std::string> PictureJpeg(std::string_view name, std::int64_t id) override;
  std::vector<LiveCam> CamsSince(std::int64_t sinceMs) override;
  std::string InstanceTag() override { return instanceTag_; }

 private:
  struct Writer;
  struct Reader;
  class ReaderLease;

  // After a commit, under writerMutex_: the checkpoint the checkpointer asked for.
  void CopyWalIfAsked();
  bool PictureExists(std::string_view name, std::int64_t id);

  PictureFiles files_;

  std::unique_ptr<Writer> writer_;
  std::mutex writerMutex_;
  std::unique_ptr<WalCheckpointer> checkpointer_;
  // What the last commit asked the writer to copy; under writerMutex_.
  WalCheckpointer::WriterCopy writerCopy_ = WalCheckpointer::WriterCopy::kNone;

  std::vector<std::unique_ptr<Reader>> idleReaders_;
  std::mutex readersMutex_;
  std::condition_variable readerReturned_;

  std::string instanceTag_;
};

}  // namespace kestrava::service
