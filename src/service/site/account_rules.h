#pragma once

// What a new account's name and password may be. Each check returns the
// reason for a refusal, in words for the person signing up, or nothing.

#include <optional>
#include <string>
#include <string_view>

namespace kestrava::service {

inline constexpr std::size_t kMaxNameLength = 32;
inline constexpr std::size_t kMinPasswordLength = 6;
inline constexpr std::size_t kMaxPasswordLength = 256;

// 1 to 32 letters, digits, "_", "-" and "."; the first a letter or a digit,
// so that no name reads as "." or ".." in an address; not ending in ".jpg"
// or ".json", which would clash with the addresses of the cam's picture.
std::optional<std::string> CheckAccountName(std::string_view name);

// At least 6 characters and at most 256 bytes, without blanks or control characters:
// the program removes every blank from the password it sends.
std::optional<std::string> CheckPassword(std::string_view password);

}  // namespace kestrava::service
