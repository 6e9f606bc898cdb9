#pragma once

// The two small writers behind "log.txt", "jpeg.txt" and "error.log": 8-bit
// text, each line ended by CR LF.

#include <stdexcept>
#include <string>

namespace kestrava::text {

// A file could not be created, opened, written or closed. The message is one
// of "File not found", "File access denied", "Disk full" or "I/O error %d";
// ErrorCode() is the errno value behind it.
class InOutError : public std::runtime_error {
 public:
  InOutError(int errorCode, std::string path);
  int ErrorCode() const { return errorCode_; }
  const std::string& Path() const { return path_; }

 private:
  int errorCode_;
  std::string path_;
};

// The message InOutError carries for an errno value.
std::string InOutMessage(int errorCode);

// Creates the file or truncates it, then writes `line` and CR LF. Line
// breaks inside `line` are written as they are.
void WriteTextFile(const std::string& line, const std::string& path);

// Appends `line` and CR LF, creating the file when it is missing.
void AppendTextLine(const std::string& line, const std::string& path);

}  // namespace kestrava::text
