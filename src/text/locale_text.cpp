#include "text/locale_text.h"

#include <langinfo.h>

#include <charconv>
#include <clocale>
#include <ctime>
#include <string_view>

namespace kestrava::text {
namespace {

std::tm LocalTime(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  if (::localtime_r(&seconds, &parts) == nullptr) {
    // Out of the C library's range: fall back to the epoch rather than to
    // uninitialised fields.
    const std::time_t zero = 0;
    ::localtime_r(&zero, &parts);
  }
  return parts;
}

// strftime reports an empty result and a too-small buffer alike with 0, so a
// format that legitimately gives "" just ends with the largest buffer tried.
std::string Format(const char* format, const std::tm& parts) {
  std::string buffer(64, '\0');
  for (;;) {
    const std::size_t n = std::strftime(buffer.data(), buffer.size(), format, &parts);
    if (n > 0 || buffer.size() >= 4096) {
      buffer.resize(n);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string LongTimeText(std::chrono::system_clock::time_point t) {
  return Format(::nl_langinfo(T_FMT), LocalTime(t));
}

std::string DateTimeText(std::chrono::system_clock::time_point t) {
  const std::tm parts = LocalTime(t);
  return Format(::nl_langinfo(D_FMT), parts) + " " + Format(::nl_langinfo(T_FMT), parts);
}

std::string DecimalText(double value) {
  // to_chars gives the shortest round-trip form and always writes '.'.
  char digits[64];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  if (error != std::errc{}) return "0";
  std::string_view separator = std::localeconv()->decimal_point;
  if (separator.empty()) separator = ".";
  std::string result;
  for (const char* p = digits; p != end; ++p) {
    if (*p == '.')
      result += separator;
    else
      result += *p;
  }
  return result;
}

}  // namespace kestrava::text
