#pragma once

// The light scrambling that keeps the capture caption out of plain sight in
// the program file. It is not protection; it only turns stored bytes back
// into text.

#include <string>

namespace kestrava::text {

// Every byte of `data` XOR k, where k = (sum of the key's bytes + 147) mod 256
// in 8-bit arithmetic. Both lengths count modulo 256, as the stored texts were
// made that way: only the first (key length mod 256) key bytes take part, and
// the result holds the first (data length mod 256) bytes of `data`.
std::string UnscrambleText(const std::string& data, const std::string& key);

}  // namespace kestrava::text
