#pragma once

// The settings file on disk. Readers take the file as it is: it is only
// ever replaced whole by rename, so a reader sees one complete version.
// Writers re-read it under an exclusive lock, change the fresh copy and
// replace it atomically, so two instances never lose each other's values
// and a crash never leaves half a file.

#include <filesystem>
#include <functional>

#include "settings/regedit_format.h"

namespace kestrava::settings {

class RegistryFile {
 public:
  explicit RegistryFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& Path() const { return path_; }

  // The file's content; a missing file is an empty registry. Throws
  // RegFileDamaged for a file that does not parse and std::runtime_error
  // for one that cannot be read.
  RegDocument Load() const;

  // Takes the lock, re-reads the file and calls edit(doc, damaged). When
  // the file does not parse, `doc` is empty and `damaged` is true. When edit
  // returns true, the document replaces the file; a damaged file is first
  // copied aside to "<name>.damaged" (or ".damaged.1", ... when taken).
  // Throws std::runtime_error naming the file and the cause.
  void Update(const std::function<bool(RegDocument& doc, bool damaged)>& edit) const;

  // How long Update waits for another instance to release the lock.
  static constexpr int kLockWaitMs = 10000;

 private:
  std::filesystem::path path_;
};

}  // namespace kestrava::settings
