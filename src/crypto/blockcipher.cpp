/*
 * Keys a cipher from a pass phrase's SHA-1 digest, and a scoped guard overwrites the digest with
 * 0xFF on every exit, exceptions included.
 */
#include "crypto/blockcipher.h"

#include <algorithm>
#include <vector>

#include "crypto/secure_fill.h"
#include "crypto/sha1.h"

namespace kestrava::crypto {

void BlockCipher::SetKeyFromPassPhrase(const std::string& passPhrase) {
  Sha1 hash;
  hash.StartHash();
  hash.UpdateHash(
      std::span(reinterpret_cast<const std::uint8_t*>(passPhrase.data()), passPhrase.size()));
  std::vector<std::uint8_t> digest(static_cast<std::size_t>(hash.HashSize() / 8));
  hash.FinishHash(digest);

  // The digest is key material: overwrite it however SetKey ends.
  struct DigestWipe {
    std::vector<std::uint8_t>& bytes;
    ~DigestWipe() { SecureFill(bytes.data(), bytes.size(), 0xFF); }
  } wipe{digest};

  // With a 128-bit MaxKeySize, sizeBits is 128, so SetKey uses 16 of the 20 digest bytes.
  SetKey(digest, std::min(MaxKeySize(), hash.HashSize()), std::nullopt);
}

}  // namespace kestrava::crypto
