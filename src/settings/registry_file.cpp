#include "settings/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace kestrava::settings {

namespace {

// Bigger than any settings file can honestly grow; refusing it keeps a
// stray huge file from eating memory.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

[[noreturn]] void ThrowIo(const std::filesystem::path& path, const char* action, int error) {
  throw std::runtime_error(path.string() + ": " + action + ": " + std::strerror(error));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close (lost write-back) is seen.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

void WriteAll(int fd, const std::string& bytes, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIo(path, "cannot write", errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

// The file's bytes, or nothing when it does not exist.
std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    ThrowIo(path, "cannot open", errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowIo(path, "cannot read", errno);
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(path.string() + ": not a regular file");
  if (st.st_size > kMaxFileSize) {
    throw std::runtime_error(path.string() + ": the file is larger than 64 MiB");
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowIo(path, "cannot read", errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > static_cast<std::size_t>(kMaxFileSize)) {
      throw std::runtime_error(path.string() + ": the file is larger than 64 MiB");
    }
  }
  return bytes;
}

// Creates the folder and any missing parents, private to the user.
void MakeFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error(folder.string() + ": not a folder");
    return;
  }
  if (errno != ENOENT) ThrowIo(folder, "cannot use the folder", errno);
  MakeFolder(folder.parent_path());
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    ThrowIo(folder, "cannot create the folder", errno);
  }
  // mkdir's mode passes through the umask; the folder must end up 0700.
  if (::chmod(folder.c_str(), 0700) != 0) ThrowIo(folder, "cannot set the folder's mode", errno);
}

void SyncFolder(const std::filesystem::path& folder, const SyncFile& sync) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) ThrowIo(folder, "cannot open the folder", errno);
  if (sync(fd.get(), folder) != 0 && errno != EINVAL) {
    ThrowIo(folder, "cannot sync the folder", errno);
  }
}

// Holds the exclusive lock of the sibling lock file. The lock cannot be on
// the settings file itself, because rename gives that name a new inode.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& lockPath)
      : fd_(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd_.get() < 0) ThrowIo(lockPath, "cannot open the lock file", errno);
    // Another instance holds the lock only for the few milliseconds of a
    // write; waiting without end would hang the window if it were stuck.
    constexpr int kStepMs = 5;
    for (int waited = 0;; waited += kStepMs) {
      if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) ThrowIo(lockPath, "cannot lock", errno);
      if (waited >= RegistryFile::kLockWaitMs) {
        throw std::runtime_error(lockPath.string() +
                                 ": another program kept the settings locked for 10 s");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
  }

 private:
  Fd fd_;
};

// True when `path` is a regular file holding exactly `bytes`.
bool HoldsBytes(const std::filesystem::path& path, const std::string& bytes) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != bytes.size()) {
    return false;
  }
  std::size_t done = 0;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return done == bytes.size();
    const auto size = static_cast<std::size_t>(n);
    if (size > bytes.size() - done || bytes.compare(done, size, buffer, size) != 0) return false;
    done += size;
  }
}

// Copies the damaged file to the first free "<name>.damaged[.n]" so that no
// earlier copy is overwritten; an earlier copy of the same bytes is the copy
// already, so the same damaged file never litters copies.
std::filesystem::path KeepCopy(const std::filesystem::path& path, const std::string& bytes,
                               const SyncFile& sync) {
  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path copy = path;
    copy += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
    Fd fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
      if (errno == EEXIST) {
        if (HoldsBytes(copy, bytes)) return copy;
        continue;
      }
      ThrowIo(copy, "cannot keep a copy of the damaged file", errno);
    }
    try {
      WriteAll(fd.get(), bytes, copy);
      if (sync(fd.get(), copy) != 0) ThrowIo(copy, "cannot sync", errno);
      if (fd.Close() != 0) ThrowIo(copy, "cannot write", errno);
    } catch (...) {
      // Half a copy is no copy; nobody must take it for one.
      ::unlink(copy.c_str());
      throw;
    }
    return copy;
  }
  throw std::runtime_error(path.string() + ": too many .damaged copies; remove some");
}

// Temporary file in the same folder, synced, then renamed over the file.
// Only the lock holder writes the temporary file, so one fixed name is
// enough and a killed writer leaves no litter behind.
void ReplaceAtomically(const std::filesystem::path& path, const std::string& bytes,
                       const SyncFile& sync) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) ThrowIo(temp, "cannot create", errno);
    // An old leftover may carry another mode; the settings hold a password.
    if (::fchmod(fd.get(), 0600) != 0) ThrowIo(temp, "cannot set the file's mode", errno);
    try {
      WriteAll(fd.get(), bytes, temp);
      // Renamed before its bytes are on the disk, the file could be empty
      // after a crash.
      if (sync(fd.get(), temp) != 0) ThrowIo(temp, "cannot sync", errno);
      if (fd.Close() != 0) ThrowIo(temp, "cannot write", errno);
    } catch (...) {
      ::unlink(temp.c_str());
      throw;
    }
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    ThrowIo(path, "cannot replace", error);
  }
  SyncFolder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), sync);
}

std::filesystem::path LockPath(const std::filesystem::path& path) {
  std::filesystem::path lockPath = path;
  lockPath += ".lock";
  return lockPath;
}

}  // namespace

struct RegistryFile::Cache {
  int holds = 0;
  std::shared_ptr<const RegReading> held;
};

RegistryFile::RegistryFile(std::filesystem::path path, SyncFile sync)
    : path_(std::move(path)),
      sync_(sync ? std::move(sync)
                 : SyncFile([](int fd, const std::filesystem::path&) { return ::fsync(fd); })),
      cache_(std::make_shared<Cache>()) {}

RegistryFile::ReadingHold::ReadingHold(const RegistryFile& file) : cache_(file.cache_) {
  ++cache_->holds;
}

RegistryFile::ReadingHold::~ReadingHold() {
  if (--cache_->holds == 0) cache_->held.reset();
}

std::shared_ptr<const RegReading> RegistryFile::ReadingOf(
    std::optional<std::string> bytes, const std::shared_ptr<const RegReading>& known) const {
  if (known && known->bytes == bytes) return known;
  if (cache_->held && cache_->held->bytes == bytes) return cache_->held;
  auto reading = std::make_shared<RegReading>();
  reading->bytes = std::move(bytes);
  if (reading->bytes) {
    try {
      reading->doc = ParseRegedit(*reading->bytes, path_.string());
    } catch (const RegFileDamaged& damage) {
      reading->damage = damage;
    }
  }
  if (cache_->holds > 0) cache_->held = reading;
  return reading;
}

std::shared_ptr<const RegReading> RegistryFile::Read() const {
  return ReadingOf(ReadBytes(path_), nullptr);
}

RegDocument RegistryFile::Load() const {
  std::shared_ptr<const RegReading> reading = Read();
  if (reading->damage) throw *reading->damage;
  return reading->doc;
}

void RegistryFile::Update(const std::function<bool(RegDocument&, bool)>& edit,
                          const std::shared_ptr<const RegReading>& known) const {
  MakeFolder(path_.parent_path());
  FileLock lock(LockPath(path_));

  std::shared_ptr<const RegReading> reading = ReadingOf(ReadBytes(path_), known);
  const bool damaged = reading->damage.has_value();
  RegDocument doc = damaged ? RegDocument{} : reading->doc;
  if (!edit(doc, damaged)) return;
  // From here the held reading is out of date, also when the write fails
  // half-way; the line numbers of a new reading come only from parsing.
  cache_->held.reset();
  if (damaged) KeepCopy(path_, *reading->bytes, sync_);
  ReplaceAtomically(path_, FormatRegedit(doc), sync_);
}

std::filesystem::path RegistryFile::KeepDamagedCopy() const {
  // No file, no folder for the lock either.
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return {};
  FileLock lock(LockPath(path_));
  std::shared_ptr<const RegReading> reading = ReadingOf(ReadBytes(path_), nullptr);
  if (!reading->damage) return {};
  return KeepCopy(path_, *reading->bytes, sync_);
}

}  // namespace kestrava::settings
