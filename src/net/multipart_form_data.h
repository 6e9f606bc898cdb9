#pragma once

// `MultipartFormData`: the multipart/form-data body of an upload,
// built in memory. Parts are appended byte for byte in the form the service
// has always received; the boundary comes from the local time to the
// millisecond.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrava::net {

class MultipartFormData {
 public:
  // The boundary is made from the current local time.
  MultipartFormData();
  // For a known boundary (tests, two bodies made in the same millisecond).
  explicit MultipartFormData(std::chrono::system_clock::time_point now);

  // 27 hyphens followed by the local time as "mmddyyhhnnsszzz": month, day,
  // two-digit year, hour (24-hour clock), minutes, seconds and milliseconds.
  static std::string MakeBoundary(std::chrono::system_clock::time_point now);

  const std::string& Boundary() const { return boundary_; }
  // "multipart/form-data; boundary=" and the boundary: the request's Content-Type.
  const std::string& ContentType() const { return contentType_; }
  // True until the first text field; true again after CloseBody.
  bool FirstField() const { return firstField_; }

  // A text field; the value goes out unchanged (no escaping, no line end).
  void AppendFieldPart(std::string_view name, std::string_view value);
  // A file part with its own Content-Type line; the whole of `data` is copied.
  void AppendFilePart(std::string_view fieldName, std::string_view fileName,
                      std::span<const std::uint8_t> data, std::string_view contentType);
  void AppendFilePart(std::string_view fieldName, std::string_view fileName, std::string_view data,
                      std::string_view contentType);
  // Appends the closing delimiter and rewinds the stream.
  void CloseBody();

  // The stream side: the whole body, its size, and reading from a position.
  const std::string& Bytes() const { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }
  std::size_t Position() const { return position_; }
  // Moves the read position; a position past the end is clamped to the end.
  void Seek(std::size_t position);
  // Copies up to `count` bytes from the read position and advances it;
  // returns how many were copied (0 at the end).
  std::size_t Read(void* buffer, std::size_t count);

 private:
  void Append(std::string_view bytes);
  void AppendDelimiter(bool leadingLineBreak);

  std::string boundary_;
  std::string contentType_;
  bool firstField_ = true;
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace kestrava::net
