/*
 * Standard Base64. The encoder packs three bytes at a time into a 24-bit group and emits four
 * 6-bit alphabet indices, padding a short tail with "=". The decoder rebuilds each 24-bit group
 * from four characters through a 256-entry table built at compile time, then emits up to three
 * bytes.
 */
#include "crypto/base64.h"

#include <array>
#include <cstdint>

#include "crypto/crypto_error.h"

namespace kestrava::crypto {

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every entry starts at 63, then A-Z, a-z and 0-9 get their index and "+" gets 62; "/" keeps the
// 63 from the fill.
constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(63);
  for (std::size_t i = 0; i < 62; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  table['+'] = 62;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

std::uint32_t Value(char c) {
  return kDecode[static_cast<unsigned char>(c)];
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
        static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[group >> 18];
    text += kAlphabet[(group >> 12) & 63];
    text += kAlphabet[(group >> 6) & 63];
    text += kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // With one leftover byte 0x4D the group is 0x4D0000, giving indices 19 and 16 and the text
  // "TQ=="; two leftover bytes give three characters and one "=".
  if (rest > 0) {
    // Missing bytes count as zero, so the spare low bits come out zero.
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2)
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    text += kAlphabet[group >> 18];
    text += kAlphabet[(group >> 12) & 63];
    text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::string DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) throw CryptoError("Base64: Incorrect string format");
  std::string bytes;
  if (text.empty()) return bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::uint32_t group = Value(text[i]) << 18 | Value(text[i + 1]) << 12 |
                                Value(text[i + 2]) << 6 | Value(text[i + 3]);
    std::size_t count = 3;
    if (i + 4 == text.size()) {
      // Only the last group's padding shortens it; "=" elsewhere is just 63.
      if (text[i + 2] == '=') {
        count = 1;
      } else if (text[i + 3] == '=') {
        count = 2;
      }
    }
    // Decoding "TQ==" makes the group 19<<18 | 16<<12 | 63<<6 | 63. Its top byte is 0x4D, and
    // count 1 keeps only that byte.
    bytes += static_cast<char>(group >> 16);
    if (count >= 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (count == 3) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

}  // namespace kestrava::crypto
