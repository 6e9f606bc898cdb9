#include "net/multipart_form_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kestrava::net {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

MultipartFormData::MultipartFormData() : MultipartFormData(std::chrono::system_clock::now()) {}

MultipartFormData::MultipartFormData(std::chrono::system_clock::time_point now)
    : boundary_(MakeBoundary(now)), contentType_("multipart/form-data; boundary=" + boundary_) {}

std::string MultipartFormData::MakeBoundary(std::chrono::system_clock::time_point now) {
  using namespace std::chrono;
  const auto seconds = floor<std::chrono::seconds>(now);
  const auto millis = duration_cast<milliseconds>(now - seconds).count();
  const std::time_t t = system_clock::to_time_t(seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  // Every field of a valid time has two or three digits; the buffer also
  // holds any int, so nothing is ever cut.
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%02d%03d", local.tm_mon + 1,
                local.tm_mday, (local.tm_year + 1900) % 100, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis));
  return std::string(27, '-') + stamp;
}

// Writing advances the position to the end, as on any stream.
void MultipartFormData::Append(std::string_view bytes) {
  bytes_.append(bytes);
  position_ = bytes_.size();
}

void MultipartFormData::AppendDelimiter(bool leadingLineBreak) {
  if (leadingLineBreak) Append(kLineBreak);
  Append("--");
  Append(boundary_);
  Append(kLineBreak);
}

void MultipartFormData::AppendFieldPart(std::string_view name, std::string_view value) {
  // The value is not followed by a line break: the next delimiter starts with
  // it. Only a delimiter at the very start of the body goes without one; a
  // field after a leading file part would otherwise run into the file's bytes.
  AppendDelimiter(!firstField_ || !bytes_.empty());
  Append("Content-Disposition: form-data; name=\"");
  Append(name);
  Append("\"");
  Append(kLineBreak);
  Append(kLineBreak);
  Append(value);
  firstField_ = false;
}

void MultipartFormData::AppendFilePart(std::string_view fieldName, std::string_view fileName,
                                       std::span<const std::uint8_t> data,
                                       std::string_view contentType) {
  AppendFilePart(fieldName, fileName,
                 std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                 contentType);
}

void MultipartFormData::AppendFilePart(std::string_view fieldName, std::string_view fileName,
                                       std::string_view data, std::string_view contentType) {
  // A file part always starts with a line break, even as the first part.
  AppendDelimiter(true);
  Append("Content-Disposition: form-data; name=\"");
  Append(fieldName);
  Append("\"; filename=\"");
  Append(fileName);
  Append("\"");
  Append(kLineBreak);
  Append("Content-Type: ");
  Append(contentType);
  Append(kLineBreak);
  Append(kLineBreak);
  Append(data);
}

void MultipartFormData::CloseBody() {
  Append(kLineBreak);
  Append("--");
  Append(boundary_);
  Append("--");
  Append(kLineBreak);
  position_ = 0;
  firstField_ = true;
}

void MultipartFormData::Seek(std::size_t position) {
  position_ = std::min(position, bytes_.size());
}

std::size_t MultipartFormData::Read(void* buffer, std::size_t count) {
  const std::size_t n = std::min(count, bytes_.size() - position_);
  if (n == 0) return 0;
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace kestrava::net
