#include "text/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kestrava::text {
namespace {

// Owns the descriptor only until the explicit close: the close result is part
// of the write (a delayed write error on some file systems shows only there).
class OpenFile {
 public:
  OpenFile(const std::string& path, int flags) : path_(path) {
    do {
      fd_ = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) throw InOutError(errno, path_);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // A short write continues where it stopped; a write that makes no progress
  // is an error rather than a silently shortened file.
  void WriteAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw InOutError(errno, path_);
      }
      if (n == 0) throw InOutError(EIO, path_);
      done += static_cast<std::size_t>(n);
    }
  }

  void Close() {
    const int fd = std::exchange(fd_, -1);
    // After an interrupted close the descriptor is gone on Linux; retrying
    // could close someone else's descriptor.
    if (::close(fd) != 0 && errno != EINTR) throw InOutError(errno, path_);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

void WriteLine(const std::string& line, const std::string& path, int flags) {
  OpenFile file(path, flags);
  file.WriteAll(line + "\r\n");
  file.Close();
}

}  // namespace

std::string InOutMessage(int errorCode) {
  switch (errorCode) {
    case ENOENT:
    case ENOTDIR:
      return "File not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return "File access denied";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(errorCode);
  }
}

InOutError::InOutError(int errorCode, std::string path)
    : std::runtime_error(InOutMessage(errorCode)), errorCode_(errorCode), path_(std::move(path)) {}

void WriteTextFile(const std::string& line, const std::string& path) {
  WriteLine(line, path, O_TRUNC);
}

void AppendTextLine(const std::string& line, const std::string& path) {
  WriteLine(line, path, O_APPEND);
}

}  // namespace kestrava::text
