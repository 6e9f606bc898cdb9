/*
 * Decodes URL-encoded form text. Parse splits a query or body at "&" and "=", runs each side
 * through DecodeFormComponent, and keeps the pairs in order, duplicates included. Find and Count
 * look names up by exact, case-sensitive comparison. QueryOf cuts the query out of a request
 * target so it can be handed to Parse.
 */
#include "service/site/form_fields.h"

namespace kestrava::service {
namespace {

// Value of one hex digit in either case, or -1 so the caller leaves the escape undecoded.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeFormComponent(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // Both following characters exist and are hex here. For example, "%2B" gives 2*16+11 = 43, a
      // "+", which is not turned into a blank since only a literal "+" is. Then i skips the two
      // digits.
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += c;
    }
  }
  return decoded;
}

FormFields FormFields::Parse(std::string_view encoded) {
  FormFields form;
  while (!encoded.empty()) {
    const std::size_t end = encoded.find('&');
    const std::string_view piece = encoded.substr(0, end);
    encoded = end == std::string_view::npos ? std::string_view() : encoded.substr(end + 1);
    // Pieces from "&&" or from a leading or trailing "&" are dropped.
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      form.fields_.emplace_back(DecodeFormComponent(piece), std::string());
    } else {
      form.fields_.emplace_back(DecodeFormComponent(piece.substr(0, equals)),
                                DecodeFormComponent(piece.substr(equals + 1)));
    }
  }
  return form;
}

std::optional<std::string> FormFields::Find(std::string_view name) const {
  for (const auto& [fieldName, value] : fields_) {
    // The first match wins, so for "a=1&a=2" Find gives "1"; Count reveals the duplicates.
    if (fieldName == name) return value;
  }
  return std::nullopt;
}

std::size_t FormFields::Count(std::string_view name) const {
  std::size_t count = 0;
  for (const auto& field : fields_) count += field.first == name ? 1 : 0;
  return count;
}

std::string_view QueryOf(std::string_view target) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view query = target.substr(question + 1);
  return query.substr(0, query.find('#'));
}

}  // namespace kestrava::service
