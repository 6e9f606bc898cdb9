/*
 * Checks a proposed account name or password and returns the refusal message for the person
 * signing up, or nullopt when it is acceptable. The name rules run in a fixed order: empty, too
 * long, disallowed characters, bad first character, forbidden ending. The first rule that fails
 * picks the message. For passwords, the minimum counts characters but the maximum counts bytes.
 */
#include "service/site/account_rules.h"

#include <algorithm>
#include <cctype>

namespace kestrava::service {
namespace {

// Checks ASCII ranges only, unlike std::isalnum, so bytes of non-ASCII letters are refused
// whatever the locale.
bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Compares the last suffix.size() bytes without regard to case, so "Cam.JPG" matches ".jpg".
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

}  // namespace

std::optional<std::string> CheckAccountName(std::string_view name) {
  if (name.empty()) return "Please choose a user name.";
  if (name.size() > kMaxNameLength) return "A user name has at most 32 characters.";
  const bool allowed = std::all_of(name.begin(), name.end(), [](char c) {
    return IsAsciiLetterOrDigit(c) || c == '_' || c == '-' || c == '.';
  });
  if (!allowed) return "A user name may hold only letters, digits, \"_\", \"-\" and \".\".";
  if (!IsAsciiLetterOrDigit(name.front())) return "A user name starts with a letter or a digit.";
  if (EndsWithIgnoringCase(name, ".jpg") || EndsWithIgnoringCase(name, ".json")) {
    return "A user name may not end in \".jpg\" or \".json\".";
  }
  return std::nullopt;
}

std::optional<std::string> CheckPassword(std::string_view password) {
  // Characters, not bytes: UTF-8 continuation bytes do not count.
  const auto characters = std::count_if(password.begin(), password.end(), [](char c) {
    // Counts every byte not of the form 10xxxxxx, so "ééé" counts as 3 characters although it is 6
    // bytes.
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  });
  if (static_cast<std::size_t>(characters) < kMinPasswordLength)
    return "A password has at least 6 characters.";
  if (password.size() > kMaxPasswordLength) return "A password has at most 256 characters.";
  const bool printable = std::all_of(password.begin(), password.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Refuses space, every byte below it and DEL; bytes 0x80 and above pass, so non-ASCII UTF-8 is
    // allowed.
    return byte > 0x20 && byte != 0x7f;
  });
  if (!printable) {
    return "A password may not hold blanks or control characters (the program removes blanks).";
  }
  return std::nullopt;
}

}  // namespace kestrava::service
