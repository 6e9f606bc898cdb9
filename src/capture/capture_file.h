#pragma once

// The screen-capture files: one JPEG per grab in the start-up directory,
// named after the local date and time.

#include <chrono>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrava {

// The stamp "mdyyhns": month, day, two-digit year, hour (0-23), minute,
// second, with no leading zeros except the year's, e.g. 7 Dec 2026 09:05:03
// gives "12726953".
std::string CaptureStamp(const std::tm& local);
// The same for a moment, in the process's local time zone.
std::string CaptureStamp(std::chrono::system_clock::time_point when);

// The file could not be created: "Cannot create file %s" with the full name.
class CaptureFileError : public std::runtime_error {
 public:
  CaptureFileError(const std::string& message, std::string path);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Writes `bytes` to `directory` + "/" + `stamp` + ".jpg". Stamps repeat (the
// stamp has no fixed field widths, and two grabs can fall in one second), so
// an existing file is never replaced: the first free name of `stamp`-2,
// `stamp`-3, ... is taken instead. An empty `directory` is the current one.
// Returns the name written. Throws CaptureFileError when no file can be
// created or the bytes cannot all be written (the partial file is removed).
std::string SaveCaptureFile(const std::string& directory, const std::string& stamp,
                            const std::vector<unsigned char>& bytes);

}  // namespace kestrava
