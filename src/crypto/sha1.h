#pragma once

// SHA-1 as FIPS 180-1 defines it. It keys the Blowfish component from a pass
// phrase; nothing else in the program hashes.

#include <array>
#include <cstdint>
#include <span>

#include "crypto/hash.h"

namespace kestrava::crypto {

class Sha1 : public Hash {
 public:
  static constexpr std::size_t kDigestBytes = 20;

  Sha1();
  ~Sha1() override;

  void StartHash() override;
  void WipeHash() override;
  // Both raise "SHA1: Not initialized" unless StartHash ran since the last
  // FinishHash or WipeHash.
  void UpdateHash(std::span<const std::uint8_t> bytes) override;
  void FinishHash(std::span<std::uint8_t> digest) override;

 private:
  void Compress();

  std::uint64_t lengthBits_ = 0;
  std::size_t fill_ = 0;  // bytes waiting in block_
  std::array<std::uint32_t, 5> chain_{};
  std::array<std::uint8_t, 64> block_{};
};

}  // namespace kestrava::crypto
