/*
 * Computes a SHA-1 digest incrementally: StartHash loads the initial chaining words, UpdateHash
 * gathers bytes into a 64-byte block and compresses each full one, and FinishHash pads, writes the
 * digest big-endian and wipes. The bit count, the partial block and the chaining words are the
 * whole state, and WipeHash zeroes them and clears the started flag.
 */
#include "crypto/sha1.h"

#include <bit>
#include <stdexcept>

#include "crypto/crypto_error.h"
#include "crypto/secure_fill.h"

namespace kestrava::crypto {

namespace {

constexpr std::array<std::uint32_t, 5> kInitialChain = {0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                        0x10325476, 0xC3D2E1F0};

void ThrowNotInitialized() {
  throw CryptoError("SHA1: Not initialized");
}

}  // namespace

Sha1::Sha1() {
  // Leaves a new object unstarted, with a zero block and chain.
  WipeHash();
  SetProperties("SHA1", 160);
}

Sha1::~Sha1() {
  if (Started()) WipeHash();
}

void Sha1::StartHash() {
  // Restarting discards any unfinished hash.
  WipeHash();
  chain_ = kInitialChain;
  SetStarted(true);
}

void Sha1::WipeHash() {
  lengthBits_ = 0;
  fill_ = 0;
  SecureFill(block_.data(), sizeof block_, 0);
  SecureFill(chain_.data(), sizeof chain_, 0);
  SetStarted(false);
}

void Sha1::UpdateHash(std::span<const std::uint8_t> bytes) {
  if (!Started()) ThrowNotInitialized();
  // The length is kept modulo 2^64 bits, as the padding carries it.
  lengthBits_ += static_cast<std::uint64_t>(bytes.size()) * 8;
  for (std::uint8_t b : bytes) {
    // fill_ stays below 64 here, since a full block is compressed and fill_ reset at once.
    block_[fill_++] = b;
    if (fill_ == block_.size()) {
      Compress();
      fill_ = 0;
    }
  }
}

void Sha1::FinishHash(std::span<std::uint8_t> digest) {
  if (!Started()) ThrowNotInitialized();
  if (digest.size() < kDigestBytes) {
    throw std::invalid_argument("SHA1: digest buffer smaller than 20 bytes");
  }
  // fill_ is at most 63 here, so the 0x80 byte always fits; the bytes after it are already zero
  // because Compress and WipeHash clear the block.
  block_[fill_++] = 0x80;
  // Example: with 55 bytes waiting, 0x80 lands at 55 and the length fits at 56; with 56 waiting
  // fill_ reaches 57, so the length goes into a second block of zeros.
  if (fill_ > 56) {
    // No room left for the length: it goes into one more block.
    Compress();
    fill_ = 0;
  }
  for (std::size_t i = 0; i < 8; ++i) {
    // The bit count goes in most significant byte first, into bytes 56 to 63.
    block_[56 + i] = static_cast<std::uint8_t>(lengthBits_ >> (56 - 8 * i));
  }
  Compress();
  for (std::size_t w = 0; w < chain_.size(); ++w) {
    for (std::size_t i = 0; i < 4; ++i) {
      digest[4 * w + i] = static_cast<std::uint8_t>(chain_[w] >> (24 - 8 * i));
    }
  }
  // Afterwards the object is unstarted; another digest needs StartHash.
  WipeHash();
}

// Compresses the full block buffer into the chaining words, then clears the
// buffer and the message schedule so no input stays behind.
void Sha1::Compress() {
  std::array<std::uint32_t, 80> w;
  for (std::size_t t = 0; t < 16; ++t) {
    w[t] = static_cast<std::uint32_t>(block_[4 * t]) << 24 |
           static_cast<std::uint32_t>(block_[4 * t + 1]) << 16 |
           static_cast<std::uint32_t>(block_[4 * t + 2]) << 8 |
           static_cast<std::uint32_t>(block_[4 * t + 3]);
  }
  for (std::size_t t = 16; t < 80; ++t) {
    // Each of words 16 to 79 XORs four earlier words and rotates left by one bit.
    w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  }
  std::uint32_t a = chain_[0], b = chain_[1], c = chain_[2], d = chain_[3], e = chain_[4];
  for (std::size_t t = 0; t < 80; ++t) {
    std::uint32_t f;
    std::uint32_t k;
    // Four stages of 20 steps, each with its own function and constant.
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t temp = std::rotl(a, 5) + f + e + w[t] + k;
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = temp;
  }
  // The result is added to the chain, not stored, so each block builds on the ones before.
  chain_[0] += a;
  chain_[1] += b;
  chain_[2] += c;
  chain_[3] += d;
  chain_[4] += e;
  SecureFill(w.data(), sizeof w, 0);
  SecureFill(block_.data(), sizeof block_, 0);
}

}  // namespace kestrava::crypto
