#include "crypto/string_cipher.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "crypto/base64.h"
#include "crypto/blowfish.h"

namespace kestrava::crypto {

namespace {

// Puts the component back to unkeyed on every way out of a text operation,
// an error included, so no key outlives the call.
class KeyScope {
 public:
  KeyScope(Blowfish& cipher, const std::string& passPhrase) : cipher_(cipher) {
    cipher_.SetKeyFromPassPhrase(passPhrase);
  }
  ~KeyScope() {
    cipher_.ResetChain();
    cipher_.WipeKey();
  }
  KeyScope(const KeyScope&) = delete;
  KeyScope& operator=(const KeyScope&) = delete;

 private:
  Blowfish& cipher_;
};

// The CFB-8 operations count in 32-bit sizes; the chaining register carries
// over between calls, so a longer text simply goes through in pieces.
template <typename Op>
void InPieces(std::string& buffer, Op op) {
  constexpr std::size_t kPiece = std::numeric_limits<std::int32_t>::max();
  auto* data = reinterpret_cast<std::uint8_t*>(buffer.data());
  for (std::size_t done = 0; done < buffer.size();) {
    const std::size_t piece = std::min(kPiece, buffer.size() - done);
    op(data + done, static_cast<std::int32_t>(piece));
    done += piece;
  }
}

}  // namespace

std::string EncryptText(Blowfish& cipher, const std::string& plain, const std::string& passPhrase) {
  KeyScope key(cipher, passPhrase);
  std::string buffer = plain;
  InPieces(buffer, [&](std::uint8_t* p, std::int32_t n) { cipher.EncryptCFB8(p, p, n); });
  return EncodeBase64(buffer);
}

std::string DecryptText(Blowfish& cipher, const std::string& stored,
                        const std::string& passPhrase) {
  KeyScope key(cipher, passPhrase);
  std::string buffer = DecodeBase64(stored);
  InPieces(buffer, [&](std::uint8_t* p, std::int32_t n) { cipher.DecryptCFB8(p, p, n); });
  return buffer;
}

}  // namespace kestrava::crypto
