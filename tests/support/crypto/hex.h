/*
 * Converts between hex text and bytes so test vectors can be written as they are printed. FromHex
 * reads digit pairs, BlockFromHex narrows the result to exactly one 8-byte block, and ToHex prints
 * any byte sequence back as uppercase hex.
 */
#pragma once

// Hex text to bytes and back, for writing test vectors as they are printed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::crypto::test {

inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
  auto nibble = [](char c) -> std::uint8_t {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    throw std::invalid_argument("not a hex digit");
  };
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    // High nibble first: "0aFF" gives {0x0A, 0xFF}. Either letter case is accepted, and an empty
    // string gives no bytes.
    bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }
  return bytes;
}

inline std::array<std::uint8_t, 8> BlockFromHex(std::string_view hex) {
  const auto bytes = FromHex(hex);
  // So the text must hold exactly 16 hex digits.
  if (bytes.size() != 8) throw std::invalid_argument("a block is 8 bytes");
  std::array<std::uint8_t, 8> block;
  for (std::size_t i = 0; i < 8; ++i) block[i] = bytes[i];
  return block;
}

template <typename Bytes>
std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (auto b : bytes) {
    // The cast lets char or signed elements index the digit table by their byte value.
    const auto v = static_cast<std::uint8_t>(b);
    hex += kDigits[v >> 4];
    hex += kDigits[v & 15];
  }
  return hex;
}

}  // namespace kestrava::crypto::test
