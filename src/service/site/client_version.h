#pragma once

// The program sends its version as a decimal number written with the
// user's decimal separator: "1.2" or "1,2". Versions compare as numbers, so
// "1.10" is below "1.2" and "1.20" equals it.

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::service {

class ClientVersion {
 public:
  // Digits, optionally followed by "." or "," and more digits; at most 32
  // characters. Anything else (blanks, signs, a second separator) is nothing.
  static std::optional<ClientVersion> Parse(std::string_view text);

  std::strong_ordering operator<=>(const ClientVersion& other) const;
  bool operator==(const ClientVersion& other) const = default;

  // The number with "." as separator, without redundant zeros: "1.2".
  std::string Text() const;

 private:
  ClientVersion(std::string whole, std::string fraction)
      : whole_(std::move(whole)), fraction_(std::move(fraction)) {}

  std::string whole_;     // no leading zeros; "0" for zero
  std::string fraction_;  // no trailing zeros
};

}  // namespace kestrava::service
