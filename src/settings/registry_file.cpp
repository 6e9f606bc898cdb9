#include "settings/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

void SyncFolder(const std::filesystem::path& folder) {
  Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) ThrowIo(folder, "cannot open the folder", errno);
  if (::fsync(fd.get()) != 0 && errno != EINVAL) ThrowIo(folder, "cannot sync the folder", errno);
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

// Copies the damaged file to the first free "<name>.damaged[.n]" so that no
// earlier copy is overwritten.
void KeepDamagedCopy(const std::filesystem::path& path, const std::string& bytes) {
  for (int n = 0; n < 1000; ++n) {
    std::filesystem::path copy = path;
    copy += n == 0 ? std::string(".damaged") : ".damaged." + std::to_string(n);
    Fd fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      ThrowIo(copy, "cannot keep a copy of the damaged file", errno);
    }
    WriteAll(fd.get(), bytes, copy);
    if (::fsync(fd.get()) != 0) ThrowIo(copy, "cannot sync", errno);
    if (fd.Close() != 0) ThrowIo(copy, "cannot write", errno);
    return;
  }
  throw std::runtime_error(path.string() + ": too many .damaged copies; remove some");
}

// Temporary file in the same folder, synced, then renamed over the file.
// Only the lock holder writes the temporary file, so one fixed name is
// enough and a killed writer leaves no litter behind.
void ReplaceAtomically(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) ThrowIo(temp, "cannot create", errno);
    // An old leftover may carry another mode; the settings hold a password.
    if (::fchmod(fd.get(), 0600) != 0) ThrowIo(temp, "cannot set the file's mode", errno);
    try {
      WriteAll(fd.get(), bytes, temp);
      if (::fsync(fd.get()) != 0) ThrowIo(temp, "cannot sync", errno);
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
  SyncFolder(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path());
}

}  // namespace

RegDocument RegistryFile::Load() const {
  std::optional<std::string> bytes = ReadBytes(path_);
  if (!bytes) return {};
  return ParseRegedit(*bytes, path_.string());
}

void RegistryFile::Update(const std::function<bool(RegDocument&, bool)>& edit) const {
  MakeFolder(path_.parent_path());
  std::filesystem::path lockPath = path_;
  lockPath += ".lock";
  FileLock lock(lockPath);

  std::optional<std::string> bytes = ReadBytes(path_);
  RegDocument doc;
  bool damaged = false;
  if (bytes) {
    try {
      doc = ParseRegedit(*bytes, path_.string());
    } catch (const RegFileDamaged&) {
      damaged = true;
    }
  }
  if (!edit(doc, damaged)) return;
  if (damaged) KeepDamagedCopy(path_, *bytes);
  ReplaceAtomically(path_, FormatRegedit(doc));
}

}  // namespace kestrava::settings
