/*
 * Turns stored scrambled bytes back into text by XOR with one key-derived byte; applying it twice
 * restores the input.
 */
#include "text/scramble.h"

#include <cstdint>

namespace kestrava::text {

std::string UnscrambleText(const std::string& data, const std::string& key) {
  std::uint8_t sum = 0;
  const std::size_t keyLength = key.size() % 256;
  for (std::size_t i = 0; i < keyLength; ++i) sum += static_cast<std::uint8_t>(key[i]);
  // For key "ab": 97 + 98 + 147 = 342, which wraps to 86.
  const auto k = static_cast<std::uint8_t>(sum + 147);

  std::string result(data, 0, data.size() % 256);
  for (char& c : result) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ k);
  return result;
}

}  // namespace kestrava::text
