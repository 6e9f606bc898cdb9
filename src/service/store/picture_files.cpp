/*
 * Stores each picture as one file whose path comes only from its id, through two steps. Stage
 * writes the bytes to a uniquely numbered temporary file in incoming/, and Place renames it to the
 * id's path. A Staged object that is never placed deletes its file in its destructor, and Write
 * does both steps at once. Read returns the whole file or nothing, with the reason. RemoveAllBut
 * scans every subfolder, including incoming/, and deletes any file that is not at the path PathOf
 * gives for an id the callback accepts.
 */
#include "service/store/picture_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "service/store/store.h"

namespace kestrava::service {
namespace {

constexpr std::string_view kSuffix = ".jpg";
constexpr std::string_view kTemporarySuffix = ".jpg.tmp";

std::string SubfolderName(std::int64_t id) {
  char name[3];
  // Only the low byte of the id counts: id 300 is 0x12c, so it goes to "2c". The 3-byte buffer
  // holds the two digits and the NUL.
  std::snprintf(name, sizeof name, "%02x", static_cast<unsigned>(id & 0xff));
  return name;
}

// The id a picture file's name stands for; nothing for any other name.
std::optional<std::int64_t> IdOfName(std::string_view name) {
  // The suffix must match exactly, with at least one character before it, so a bare ".jpg" is no
  // picture.
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(0, name.size() - kSuffix.size());
  // "007.jpg" is rejected, so each id has exactly one file name: the one PathOf builds. The digits
  // cannot be empty here.
  if (digits.front() == '0') return std::nullopt;  // one name per id
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  // Overflow, non-digits and negatives such as "-5.jpg" all give no id.
  if (error != std::errc() || end != digits.data() + digits.size() || id <= 0) return std::nullopt;
  return id;
}

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }
  // Closes now, as a write's last errors may only show here.
  int Close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// Writes all bytes; false with errno set when it cannot.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A write cut short by a signal is retried; a partial write moves on past the written bytes
      // and loops.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

PictureFiles::Staged::~Staged() {
  // Removes the temporary file unless Place, or a failed open in Stage, has cleared the path.
  if (!file_.empty()) ::unlink(file_.c_str());
}

PictureFiles::PictureFiles(std::filesystem::path folder)
    : folder_(std::move(folder)), incoming_(folder_ / "incoming") {
  std::error_code error;
  std::filesystem::create_directories(incoming_, error);
  if (error) {
    throw StoreError("cannot create the picture folder " + incoming_.string() + ": " +
                     error.message());
  }
}

std::filesystem::path PictureFiles::PathOf(std::int64_t id) const {
  return folder_ / SubfolderName(id) / (std::to_string(id) + std::string(kSuffix));
}

PictureFiles::Staged PictureFiles::Stage(std::string_view jpeg) {
  // The atomic counter gives concurrent calls distinct names such as incoming/7.jpg.tmp. It
  // restarts at zero each run, and O_TRUNC overwrites any leftover file of the same name.
  Staged staged(incoming_ / (std::to_string(++staged_) + std::string(kTemporarySuffix)));
  const auto fail = [&](const std::string& step, int error) {
    throw StoreError("cannot " + step + " the picture file " + staged.file_.string() + ": " +
                     ErrnoText(error));
  };
  FileDescriptor fd(::open(staged.file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.Get() < 0) {
    const int error = errno;
    staged.file_.clear();  // nothing to delete
    // fail throws, so on this path and on a write or close failure staged is destroyed during
    // unwinding, and any file it still names is unlinked.
    fail("create", error);
  }
  if (!WriteAll(fd.Get(), jpeg)) fail("write", errno);
  // A write error that shows only on close also counts as a failed write.
  if (fd.Close() != 0) fail("write", errno);
  return staged;
}

void PictureFiles::Place(Staged& staged, std::int64_t id) {
  const std::filesystem::path file = PathOf(id);
  // The rename is tried first. The subfolder is made only on ENOENT, and then the rename is
  // retried once; EEXIST means another call made the folder in between.
  int result = ::rename(staged.file_.c_str(), file.c_str());
  if (result != 0 && errno == ENOENT) {
    // The first picture with these last digits makes its folder.
    if (::mkdir(file.parent_path().c_str(), 0755) == 0 || errno == EEXIST) {
      result = ::rename(staged.file_.c_str(), file.c_str());
    }
  }
  if (result != 0) {
    throw StoreError("cannot create the picture file " + file.string() + ": " + ErrnoText(errno));
  }
  // Cleared so the destructor leaves the placed file alone.
  staged.file_.clear();
}

void PictureFiles::Write(std::int64_t id, std::string_view jpeg) {
  Staged staged = Stage(jpeg);
  // If Place throws, staged goes out of scope and its destructor removes the temporary file.
  Place(staged, id);
}

std::optional<std::string> PictureFiles::Read(std::int64_t id, std::string* error) const {
  const std::filesystem::path file = PathOf(id);
  const auto fail = [&](int code) -> std::optional<std::string> {
    if (error != nullptr) *error = file.string() + ": " + ErrnoText(code);
    return std::nullopt;
  };
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return fail(errno);
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) return fail(errno);
  // The size comes from fstat. A file that shrinks while being read is cut to what was read, and
  // bytes added after fstat are not read.
  std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errno);
    if (got == 0) break;  // shorter than it was a moment ago
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void PictureFiles::Remove(std::int64_t id) noexcept {
  ::unlink(PathOf(id).c_str());
}

PictureFiles::SweepResult PictureFiles::RemoveAllBut(
    const std::function<bool(std::int64_t id)>& exists) {
  SweepResult result;
  std::vector<std::filesystem::path> doomed;
  try {
    for (const auto& sub : std::filesystem::directory_iterator(folder_)) {
      // Only subfolders are entered; plain files directly in the folder are neither kept nor
      // removed.
      if (!sub.is_directory()) continue;
      for (const auto& entry : std::filesystem::directory_iterator(sub.path())) {
        const auto id = IdOfName(entry.path().filename().native());
        // A file of a picture that exists, in the folder where it belongs.
        if (id && exists(*id) && entry.path() == PathOf(*id)) {
          ++result.kept;
        } else {
          // Paths are collected first and deleted only after the listing ends, so the folders are
          // not changed while they are being iterated.
          doomed.push_back(entry.path());
        }
      }
    }
  } catch (const std::filesystem::filesystem_error& error) {
    throw StoreError("cannot list the picture folder " + folder_.string() + ": " +
                     error.code().message());
  }
  std::error_code error;
  for (const auto& path : doomed) {
    // A path that cannot be removed is skipped quietly and not counted.
    if (std::filesystem::remove(path, error)) ++result.removed;
  }
  return result;
}

}  // namespace kestrava::service
