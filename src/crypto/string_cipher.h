#pragma once

// Stored text: a short 8-bit text encrypted under a pass phrase and written
// in Base64. Game identifiers and the saved password are kept this way.

#include <string>

namespace kestrava::crypto {

class Blowfish;

// Both key `cipher` afresh from the pass phrase and wipe it before returning.
std::string EncryptText(Blowfish& cipher, const std::string& plain, const std::string& passPhrase);
// Throws std::runtime_error("Base64: Incorrect string format") when the
// stored text's length is not a multiple of 4.
std::string DecryptText(Blowfish& cipher, const std::string& stored, const std::string& passPhrase);

}  // namespace kestrava::crypto
