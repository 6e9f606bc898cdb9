#pragma once

// Base64 as stored texts use it: the standard alphabet, "=" padding, no line
// breaks. Bytes travel in std::string, as the 8-bit texts around them do.

#include <string>
#include <string_view>

namespace kestrava::crypto {

// n bytes give 4 * ((n + 2) / 3) characters.
std::string EncodeBase64(std::string_view bytes);

// Raises "Base64: Incorrect string format" when the length is not a multiple
// of 4, and for nothing else: decoding is lenient, so texts edited outside
// the program still give bytes. "+" is 62, every character outside A-Z, a-z,
// 0-9 and "+" counts as 63 ("/", "-", blanks, line breaks, "=" before the
// last group), the last group gives one byte when its third character is
// "=", two when only its fourth is, and spare low bits are ignored.
std::string DecodeBase64(std::string_view text);

}  // namespace kestrava::crypto
