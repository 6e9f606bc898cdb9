/*
 * Implements the Blowfish block cipher and byte-wise cipher feedback over a P-array and four
 * S-boxes held in the object. SetKey copies the initial tables, mixes the key bytes into the
 * P-array, then overwrites every P and S word with chained encryptions, and only then marks the
 * object keyed and sets its IV and chaining register. EncryptBlock and DecryptBlock split eight
 * bytes into two big-endian words and run the rounds with the P-array forward or reversed. The
 * CFB-8 calls encrypt the chaining register once per byte, so their state carries over between
 * calls until ResetChain or a new key.
 */
#include "crypto/blowfish.h"

#include <stdexcept>
#include <string>

#include "crypto/crypto_error.h"
#include "crypto/secure_fill.h"

namespace kestrava::crypto {

namespace {

constexpr std::int32_t kMaxKeyBits = 448;

// Byte 0 becomes the most significant byte: bytes 01 02 03 04 load as 0x01020304, and
// StoreBigEndian writes them back in the same order.
std::uint32_t LoadBigEndian(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | static_cast<std::uint32_t>(b[3]);
}

void StoreBigEndian(std::uint32_t w, std::uint8_t* b) {
  b[0] = static_cast<std::uint8_t>(w >> 24);
  b[1] = static_cast<std::uint8_t>(w >> 16);
  b[2] = static_cast<std::uint8_t>(w >> 8);
  b[3] = static_cast<std::uint8_t>(w);
}

}  // namespace

Blowfish::Blowfish() : BlockCipher("Blowfish", 64, kMaxKeyBits) {
  WipeKey();
}

Blowfish::~Blowfish() {
  // An unkeyed object already holds only 0xFF bytes, so wiping is needed only while keyed.
  if (Keyed()) WipeKey();
}

void Blowfish::SetKey(std::span<const std::uint8_t> key, std::int32_t sizeBits,
                      std::optional<CipherBlock> iv) {
  if (Keyed()) WipeKey();
  if (sizeBits > MaxKeySize() || sizeBits <= 0 || sizeBits % 8 != 0) {
    throw CryptoError("Blowfish: Invalid key size - " + std::to_string(sizeBits));
  }
  // The check above makes n at least 1, so the modulo below never divides by zero; key bytes
  // beyond n are ignored.
  const std::size_t n = static_cast<std::size_t>(sizeBits / 8);
  if (key.size() < n) {
    throw std::invalid_argument("Blowfish: key holds fewer bytes than its size");
  }

  p_ = kBlowfishInitialP;
  s_ = kBlowfishInitialS;

  // The key is used cyclically, four bytes to a P-array word.
  std::size_t j = 0;
  for (std::uint32_t& word : p_) {
    std::uint32_t k = 0;
    // With a 5-byte key k0 to k4, word 0 takes k0 k1 k2 k3 and j becomes 4, then word 1 takes k4
    // k0 k1 k2 and j becomes 3.
    for (std::size_t b = 0; b < 4; ++b) k = k << 8 | key[(j + b) % n];
    word ^= k;
    j = (j + 4) % n;
  }

  // Each encryption already uses the words replaced before it.
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  // The 18 P words take 9 encryptions, chained from a zero block.
  for (std::size_t i = 0; i < p_.size(); i += 2) {
    EncryptHalves(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  // The 1024 S-box words take 512 more encryptions, continuing from the last P-array output rather
  // than from zero.
  for (auto& box : s_) {
    for (std::size_t i = 0; i < box.size(); i += 2) {
      EncryptHalves(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
  // Clears the last expansion output, which is also the last S-box pair.
  left = right = 0;

  // Must come before EncryptBlock below, which raises Not initialized while unkeyed.
  SetKeyed(true);
  if (iv) {
    iv_ = *iv;
  } else {
    // Without a given IV, the IV is a block of 0xFF bytes encrypted under the new key; encrypting
    // in place works because both halves are loaded before anything is stored.
    iv_.fill(0xFF);
    EncryptBlock(iv_, iv_);
  }
  // Both CFB-8 directions start from the IV, and ResetChain returns here.
  chain_ = iv_;
}

void Blowfish::WipeKey() {
  SecureFill(iv_.data(), sizeof iv_, 0xFF);
  SecureFill(chain_.data(), sizeof chain_, 0xFF);
  SecureFill(s_.data(), sizeof s_, 0xFF);
  SecureFill(p_.data(), sizeof p_, 0xFF);
  SetKeyed(false);
}

void Blowfish::ResetChain() {
  chain_ = iv_;
}

void Blowfish::RequireKeyed() const {
  if (!Keyed()) throw CryptoError("Blowfish: Not initialized");
}

std::uint32_t Blowfish::F(std::uint32_t x) const {
  // Adds are modulo 2^32: S0 of the top byte plus S1 of the second, XOR S2 of the third, plus S3
  // of the low byte.
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void Blowfish::EncryptHalves(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  for (std::size_t i = 0; i < 16; i += 2) {
    // Two rounds per step, so the halves trade places without a swap.
    l ^= p_[i];
    r ^= F(l);
    r ^= p_[i + 1];
    l ^= F(r);
  }
  // Crossing l and r undoes the last round's exchange, and P16 and P17 whiten the output.
  left = r ^ p_[17];
  right = l ^ p_[16];
}

void Blowfish::DecryptHalves(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left;
  std::uint32_t r = right;
  // Uses P17 down to P2 in the rounds, so P0 and P1 whiten at the end.
  for (std::size_t i = 17; i > 1; i -= 2) {
    l ^= p_[i];
    r ^= F(l);
    r ^= p_[i - 1];
    l ^= F(r);
  }
  left = r ^ p_[0];
  right = l ^ p_[1];
}

void Blowfish::EncryptBlock(std::span<const std::uint8_t, 8> in, std::span<std::uint8_t, 8> out) {
  RequireKeyed();
  std::uint32_t left = LoadBigEndian(in.data());
  std::uint32_t right = LoadBigEndian(in.data() + 4);
  EncryptHalves(left, right);
  StoreBigEndian(left, out.data());
  StoreBigEndian(right, out.data() + 4);
}

void Blowfish::DecryptBlock(std::span<const std::uint8_t, 8> in, std::span<std::uint8_t, 8> out) {
  RequireKeyed();
  std::uint32_t left = LoadBigEndian(in.data());
  std::uint32_t right = LoadBigEndian(in.data() + 4);
  DecryptHalves(left, right);
  StoreBigEndian(left, out.data());
  StoreBigEndian(right, out.data() + 4);
}

void Blowfish::EncryptCFB8(const std::uint8_t* in, std::uint8_t* out, std::int32_t size) {
  RequireKeyed();
  CipherBlock o;
  for (std::int32_t i = 0; i < size; ++i) {
    // Each output byte costs one whole block encryption, of which only the first byte is used.
    EncryptBlock(chain_, o);
    out[i] = in[i] ^ o[0];
    // The cipher byte feeds back: the register moves one byte towards its start.
    for (std::size_t k = 0; k + 1 < chain_.size(); ++k) chain_[k] = chain_[k + 1];
    chain_[7] = out[i];
  }
}

void Blowfish::DecryptCFB8(const std::uint8_t* in, std::uint8_t* out, std::int32_t size) {
  RequireKeyed();
  CipherBlock o;
  for (std::int32_t i = 0; i < size; ++i) {
    EncryptBlock(chain_, o);
    // Keep the cipher byte before `out` overwrites it when both are one buffer.
    const std::uint8_t cipherByte = in[i];
    out[i] = cipherByte ^ o[0];
    for (std::size_t k = 0; k + 1 < chain_.size(); ++k) chain_[k] = chain_[k + 1];
    chain_[7] = cipherByte;
  }
}

}  // namespace kestrava::crypto
