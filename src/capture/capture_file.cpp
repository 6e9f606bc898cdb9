/*
 * Turns a local time into a file stem and writes a grab's JPEG under the first free name for it.
 * The name is claimed with an exclusive create, every byte is written, and the file is removed
 * again if writing or closing fails.
 */
#include "capture/capture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestrava {
namespace {

// Gives up looking for a free name after this many, rather than loop on a
// directory that answers "exists" to everything.
constexpr int kMaxSuffix = 100000;

// Suffix 1 adds nothing, so directory "shots", stamp "12726953" and suffix 3 give
// "shots/12726953-3.jpg".
std::string CaptureName(const std::string& directory, const std::string& stamp, int suffix) {
  std::string name = directory.empty() ? std::string() : directory + "/";
  name += stamp;
  if (suffix > 1) name += "-" + std::to_string(suffix);
  return name + ".jpg";
}

// One write may take only part of the bytes, so the loop resumes at the offset reached. An
// interrupted write is retried; any other failure returns false with errno set.
bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string CaptureStamp(const std::tm& local) {
  // The added 100 and second modulo keep the year in 0..99 when tm_year + 1900 is negative; 2005
  // gives 5, written "05" below.
  const int year = ((local.tm_year + 1900) % 100 + 100) % 100;
  std::string stamp = std::to_string(local.tm_mon + 1) + std::to_string(local.tm_mday);
  if (year < 10) stamp += '0';
  stamp += std::to_string(year);
  stamp +=
      std::to_string(local.tm_hour) + std::to_string(local.tm_min) + std::to_string(local.tm_sec);
  return stamp;
}

std::string CaptureStamp(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    throw std::runtime_error("The date of the capture cannot be read");
  }
  return CaptureStamp(local);
}

CaptureFileError::CaptureFileError(const std::string& message, std::string path)
    : std::runtime_error(message), path_(std::move(path)) {}

std::string SaveCaptureFile(const std::string& directory, const std::string& stamp,
                            const std::vector<unsigned char>& bytes) {
  std::string name = CaptureName(directory, stamp, 1);
  int fd = -1;
  for (int suffix = 1; suffix <= kMaxSuffix; ++suffix) {
    name = CaptureName(directory, stamp, suffix);
    // O_EXCL makes the open fail with EEXIST when the name is taken, so no file is replaced. Any
    // other error ends the search at once.
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) break;
  }
  if (fd < 0) throw CaptureFileError("Cannot create file " + name, name);

  const bool written = WriteAll(fd, bytes);
  // Saved because close may set errno; the close's code is reported only when the write succeeded.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    const int code = written ? errno : writeErrno;
    ::unlink(name.c_str());
    throw CaptureFileError("Cannot write file " + name + ": " + std::strerror(code), name);
  }
  return name;
}

}  // namespace kestrava
