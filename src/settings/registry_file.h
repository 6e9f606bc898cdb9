#pragma once

// The settings file on disk. Readers take the file as it is: it is only
// ever replaced whole by rename, so a reader sees one complete version.
// Writers re-read it under an exclusive lock, change the fresh copy and
// replace it atomically, so two instances never lose each other's values
// and a crash never leaves half a file.
//
// A file can be large (a registry export pasted into it), so one operation
// parses it once: a reading is reused whenever the file's bytes are still
// the same, by the writer that follows it and by the readings taken while a
// ReadingHold lives.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/regedit_format.h"

namespace kestrava::settings {

// Flushes an open file to the disk as fsync(2) does: 0, or -1 with errno
// set. `path` names the file, so that a test can make one file's flush fail,
// which no real disk does on demand.
using SyncFile = std::function<int(int fd, const std::filesystem::path& path)>;

// The file as it was read once.
struct RegReading {
  std::optional<std::string> bytes;  // none when there is no file
  RegDocument doc;                   // empty when the file is damaged
  std::optional<RegFileDamaged> damage;
};

class RegistryFile {
  struct Cache;

 public:
  // Without `sync` files are flushed with fsync(2).
  explicit RegistryFile(std::filesystem::path path, SyncFile sync = {});

  const std::filesystem::path& Path() const { return path_; }

  // The file's content; a missing file is an empty registry. Throws
  // RegFileDamaged for a file that does not parse and std::runtime_error
  // for one that cannot be read.
  RegDocument Load() const;
  // The same, with a damaged file as a reading that says so instead of an
  // error. Throws std::runtime_error for a file that cannot be read.
  std::shared_ptr<const RegReading> Read() const;

  // Takes the lock, re-reads the file and calls edit(doc, damaged). When
  // the file does not parse, `doc` is empty and `damaged` is true. When edit
  // returns true, the document replaces the file; a damaged file is first
  // copied aside to "<name>.damaged" (or ".damaged.1", ... when taken), or
  // found among the copies already kept. `known`, an earlier reading, is
  // used instead of parsing again when the file still has its bytes.
  // Throws std::runtime_error naming the file and the cause.
  void Update(const std::function<bool(RegDocument& doc, bool damaged)>& edit,
              const std::shared_ptr<const RegReading>& known = nullptr) const;

  // Keeps a copy of a damaged file as Update would before replacing it, and
  // returns the copy's path: a new one, or an earlier copy with the same
  // bytes. Empty when the file parses (or is missing). Throws
  // std::runtime_error naming the file and the cause.
  std::filesystem::path KeepDamagedCopy() const;

  // While one lives, the readings of this file (and of its copies) are kept
  // and reused as long as the file's bytes stay the same, so that an
  // operation over several keys parses the file once. Without one, a
  // reading lives only as long as the key that uses it, so a large file
  // does not stay in memory for the whole run.
  class ReadingHold {
   public:
    explicit ReadingHold(const RegistryFile& file);
    ~ReadingHold();
    ReadingHold(const ReadingHold&) = delete;
    ReadingHold& operator=(const ReadingHold&) = delete;

   private:
    std::shared_ptr<Cache> cache_;
  };

  // How long Update waits for another instance to release the lock.
  static constexpr int kLockWaitMs = 10000;

 private:
  // The reading of `bytes`: `known` or the held one when their bytes are
  // the same, else a new parse, which a hold then keeps.
  std::shared_ptr<const RegReading> ReadingOf(std::optional<std::string> bytes,
                                              const std::shared_ptr<const RegReading>& known) const;
  void Sync(int fd, const std::filesystem::path& path) const;

  std::filesystem::path path_;
  SyncFile sync_;
  // Shared with the copies of this object that keys keep.
  std::shared_ptr<Cache> cache_;
};

}  // namespace kestrava::settings
