#pragma once

// Abstract 64-bit block cipher component: key set-up (also from a pass
// phrase), single blocks and 8-bit cipher feedback.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace kestrava::crypto {

using CipherBlock = std::array<std::uint8_t, 8>;

class BlockCipher {
 public:
  virtual ~BlockCipher() = default;
  BlockCipher(const BlockCipher&) = delete;
  BlockCipher& operator=(const BlockCipher&) = delete;

  // True from SetKey until WipeKey.
  bool Keyed() const { return keyed_; }
  const std::string& Algorithm() const { return algorithm_; }
  std::int32_t BlockSize() const { return blockSize_; }    // in bits
  std::int32_t MaxKeySize() const { return maxKeySize_; }  // in bits

  // Window descriptions may assign the published properties; the values are
  // fixed by the algorithm, so assigning changes nothing.
  void SetAlgorithm(const std::string&) {}
  void SetBlockSize(std::int32_t) {}
  void SetMaxKeySize(std::int32_t) {}

  // `sizeBits` is the key length in bits; `key` must hold at least
  // sizeBits / 8 bytes. Without an IV the IV is the encryption of eight 0xFF
  // bytes under the new key.
  virtual void SetKey(std::span<const std::uint8_t> key, std::int32_t sizeBits,
                      std::optional<CipherBlock> iv) = 0;
  virtual void WipeKey() = 0;
  virtual void ResetChain() = 0;
  // `in` and `out` may be the same block.
  virtual void EncryptBlock(std::span<const std::uint8_t, 8> in,
                            std::span<std::uint8_t, 8> out) = 0;
  virtual void DecryptBlock(std::span<const std::uint8_t, 8> in,
                            std::span<std::uint8_t, 8> out) = 0;
  // `size` bytes from `in` to `out`, which may be the same buffer; a size of
  // 0 or less does nothing. The chaining register carries over between calls
  // until ResetChain or SetKey.
  virtual void EncryptCFB8(const std::uint8_t* in, std::uint8_t* out, std::int32_t size) = 0;
  virtual void DecryptCFB8(const std::uint8_t* in, std::uint8_t* out, std::int32_t size) = 0;

  // Keys the cipher with the SHA-1 digest of the pass phrase's bytes (160
  // bits, or MaxKeySize if smaller) and no IV.
  void SetKeyFromPassPhrase(const std::string& passPhrase);

 protected:
  BlockCipher(std::string algorithm, std::int32_t blockSize, std::int32_t maxKeySize)
      : algorithm_(std::move(algorithm)), blockSize_(blockSize), maxKeySize_(maxKeySize) {}

  void SetKeyed(bool keyed) { keyed_ = keyed; }

 private:
  bool keyed_ = false;
  std::string algorithm_;
  std::int32_t blockSize_;
  std::int32_t maxKeySize_;
};

}  // namespace kestrava::crypto
