#pragma once

// The Blowfish cipher component (64-bit block, 16 rounds, keys of 8 to 448
// bits in whole bytes) with 8-bit cipher feedback. A new component is
// unkeyed; while unkeyed all its key material holds 0xFF bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "crypto/blockcipher.h"
#include "crypto/blowfish_tables.h"

namespace kestrava::crypto {

class Blowfish : public BlockCipher {
 public:
  using SBoxArray = std::array<std::array<std::uint32_t, kBlowfishSBoxWords>, kBlowfishSBoxes>;
  using PArrayType = std::array<std::uint32_t, kBlowfishPWords>;

  Blowfish();
  ~Blowfish() override;

  // Raises "Blowfish: Invalid key size - %d" when sizeBits is over
  // MaxKeySize, 0 or less, or not a multiple of 8. A keyed component is
  // wiped first, so a failed SetKey leaves it unkeyed.
  void SetKey(std::span<const std::uint8_t> key, std::int32_t sizeBits,
              std::optional<CipherBlock> iv) override;
  // Fills the tables, the IV and the chaining register with 0xFF bytes.
  void WipeKey() override;
  void ResetChain() override;
  // The block and CFB-8 operations raise "Blowfish: Not initialized" when
  // the component is unkeyed.
  void EncryptBlock(std::span<const std::uint8_t, 8> in, std::span<std::uint8_t, 8> out) override;
  void DecryptBlock(std::span<const std::uint8_t, 8> in, std::span<std::uint8_t, 8> out) override;
  void EncryptCFB8(const std::uint8_t* in, std::uint8_t* out, std::int32_t size) override;
  void DecryptCFB8(const std::uint8_t* in, std::uint8_t* out, std::int32_t size) override;

  // Read-only views of the key material, so that callers and tests can see
  // that it is gone after use.
  const PArrayType& PArray() const { return p_; }
  const SBoxArray& SBoxes() const { return s_; }
  const CipherBlock& IV() const { return iv_; }
  const CipherBlock& Chain() const { return chain_; }

 private:
  void RequireKeyed() const;
  std::uint32_t F(std::uint32_t x) const;
  void EncryptHalves(std::uint32_t& left, std::uint32_t& right) const;
  void DecryptHalves(std::uint32_t& left, std::uint32_t& right) const;

  CipherBlock iv_;
  CipherBlock chain_;
  SBoxArray s_;
  PArrayType p_;
};

}  // namespace kestrava::crypto
