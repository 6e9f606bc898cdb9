#pragma once

// The bytes of stored pictures, one file each, outside the database: a
// picture is written once and read many times, and SQLite would copy every
// byte of it twice (into the WAL, then into the database) and read it back
// to delete it. Files are named by the picture's id alone, never by anything
// a user sent: FOLDER/<last two hex digits of the id>/<id>.jpg, so that no
// folder holds more than a 256th of them. Pictures being written wait in
// FOLDER/incoming/ under numbers of their own.
//
// A file is complete before the row naming it is committed: written under a
// temporary name, then renamed. write() and rename() put it in the page
// cache, which survives the process being killed; like the database with
// synchronous=NORMAL, only a power loss may take the last pictures along.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrava::service {

class PictureFiles {
 public:
  // Creates the folder when missing; throws StoreError when it cannot.
  explicit PictureFiles(std::filesystem::path folder);

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path PathOf(std::int64_t id) const;

  // A picture written under a temporary name, before its id is known: the
  // slow part of storing it, done outside any lock. Deleted unless placed.
  class Staged {
   public:
    Staged() = default;
    explicit Staged(std::filesystem::path file) : file_(std::move(file)) {}
    ~Staged();
    Staged(Staged&& other) noexcept : file_(std::exchange(other.file_, {})) {}
    Staged& operator=(Staged&&) = delete;
    Staged(const Staged&) = delete;
    Staged& operator=(const Staged&) = delete;

   private:
    friend class PictureFiles;
    std::filesystem::path file_;
  };
  // Writes the bytes to a temporary file; throws StoreError with the
  // reason, leaving no file behind.
  Staged Stage(std::string_view jpeg);
  // Gives the staged file the picture's name; throws StoreError.
  void Place(Staged& staged, std::int64_t id);
  // Both at once.
  void Write(std::int64_t id, std::string_view jpeg);
  // The picture's bytes; nothing when its file is missing or unreadable
  // (error then says why, when given).
  std::optional<std::string> Read(std::int64_t id, std::string* error = nullptr) const;
  // Deletes the picture's file; a missing file is no error.
  void Remove(std::int64_t id) noexcept;

  struct SweepResult {
    int removed = 0;  // files no picture names, temporary files included
    int kept = 0;     // files of pictures that exist
  };
  // Deletes every file in the folder that is not the file of a picture for
  // which exists(id) holds: left by a process killed between writing a
  // picture and committing its row, or between deleting rows and files.
  SweepResult RemoveAllBut(const std::function<bool(std::int64_t id)>& exists);

 private:
  std::filesystem::path folder_;
  std::filesystem::path incoming_;
  std::atomic<std::uint64_t> staged_{0};
};

}  // namespace kestrava::service
