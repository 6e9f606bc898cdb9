#include "text/message_filter.h"

#include <array>
#include <string_view>

namespace kestrava::text {
namespace {

struct Replacement {
  std::string_view find;
  std::string_view replaceWith;
};

// The order matters: "asshole" goes before "ass" so the whole word becomes one
// mask, and "&" goes before the double quote so the "&" of "&quot;" survives.
constexpr std::array<Replacement, 11> kReplacements{{
    {"fuck", "****"},
    {"shit", "****"},
    {"asshole", "****"},
    {"ass", "****"},
    {"bitch", "****"},
    {"pussy", "****"},
    {"<", ""},
    {">", ""},
    {"&", "*"},
    {"\"", "&quot;"},
    {"'", "''"},
}};

// Upper-casing only a-z keeps every byte of a multi-byte UTF-8 sequence
// intact and keeps positions in the upper-cased copy equal to positions in
// the original text.
char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

std::string ReplaceAllIgnoringCase(const std::string& text, const Replacement& step) {
  const std::string upperText = UpperCopy(text);
  const std::string upperFind = UpperCopy(step.find);
  std::string result;
  result.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = upperText.find(upperFind); at != std::string::npos;
       at = upperText.find(upperFind, from)) {
    result.append(text, from, at - from);
    result.append(step.replaceWith);
    from = at + upperFind.size();
  }
  result.append(text, from, std::string::npos);
  return result;
}

}  // namespace

std::string FilterMessage(const std::string& text) {
  std::string result = text;
  for (const Replacement& step : kReplacements) result = ReplaceAllIgnoringCase(result, step);
  return result;
}

}  // namespace kestrava::text
