#pragma once

// Fields of a URL query or of an application/x-www-form-urlencoded body,
// decoded as browsers encode forms: "+" is a blank and %XX a byte. The
// program percent-encodes its login query; older clients sent the texts raw.
// Both decode to the same bytes unless a raw text holds "%", "+", "&" or "=".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrava::service {

// Decodes one name or value. A "%" not followed by two hex digits stays as it is.
std::string DecodeFormComponent(std::string_view text);

class FormFields {
 public:
  // Splits at "&"; a field without "=" has an empty value; empty pieces are skipped.
  static FormFields Parse(std::string_view encoded);

  // The first value of the field, or nothing when it is absent.
  std::optional<std::string> Find(std::string_view name) const;
  std::size_t Count(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// The query of a request target ("/path?query#fragment"): the part after the
// first "?" up to any "#"; empty when there is none.
std::string_view QueryOf(std::string_view target);

}  // namespace kestrava::service
