/*
 * Parses version text into a normalised pair of digit strings, the whole part and the fraction. It
 * orders versions as decimal numbers by comparing those strings, without converting them to
 * integers, so long digit runs cannot overflow.
 */
#include "service/site/client_version.h"

#include <algorithm>

namespace kestrava::service {
namespace {

constexpr std::size_t kMaxLength = 32;

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<ClientVersion> ClientVersion::Parse(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength) return std::nullopt;
  // Only the first separator splits the text; a second one lands in the fraction and fails the
  // digit check. An empty side fails too, so "1." and ".5" are both refused.
  const std::size_t separator = text.find_first_of(".,");
  std::string_view whole = text.substr(0, separator);
  std::string_view fraction =
      separator == std::string_view::npos ? std::string_view() : text.substr(separator + 1);
  if (!AllDigits(whole)) return std::nullopt;
  if (separator != std::string_view::npos && !AllDigits(fraction)) return std::nullopt;
  while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  // Normalising turns "007.500" into whole "7" and fraction "5", and "0,0" into "0" and an empty
  // fraction.
  return ClientVersion(std::string(whole), std::string(fraction));
}

std::strong_ordering ClientVersion::operator<=>(const ClientVersion& other) const {
  // Without leading zeros, a longer whole part is the larger number.
  if (const auto bySize = whole_.size() <=> other.whole_.size(); bySize != 0) return bySize;
  // Equal-length digit strings order as the numbers do, so "12" comes before "19".
  if (const auto byWhole = whole_ <=> other.whole_; byWhole != 0) return byWhole;
  // Fractions without trailing zeros compare digit by digit; a prefix is smaller.
  return fraction_ <=> other.fraction_;
}

std::string ClientVersion::Text() const {
  return fraction_.empty() ? whole_ : whole_ + "." + fraction_;
}

}  // namespace kestrava::service
