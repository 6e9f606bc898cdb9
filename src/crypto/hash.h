#pragma once

// Abstract hash component: a started flag and the two published properties
// that name the algorithm and its digest size.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace kestrava::crypto {

class Hash {
 public:
  virtual ~Hash() = default;
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  const std::string& Algorithm() const { return algorithm_; }
  std::int32_t HashSize() const { return hashSize_; }  // in bits
  bool Started() const { return started_; }

  // Window descriptions may assign the published properties; the values are
  // fixed by the algorithm, so assigning changes nothing.
  void SetAlgorithm(const std::string&) {}
  virtual void SetHashSize(std::int32_t) {}

  virtual void StartHash() = 0;
  virtual void WipeHash() = 0;
  virtual void UpdateHash(std::span<const std::uint8_t> bytes) = 0;
  // Writes HashSize / 8 bytes; `digest` must hold at least that many.
  virtual void FinishHash(std::span<std::uint8_t> digest) = 0;

 protected:
  Hash() = default;

  void SetStarted(bool started) { started_ = started; }
  void SetProperties(std::string algorithm, std::int32_t hashSize) {
    algorithm_ = std::move(algorithm);
    hashSize_ = hashSize;
  }

 private:
  bool started_ = false;
  std::string algorithm_;
  std::int32_t hashSize_ = 0;
};

}  // namespace kestrava::crypto
