#include "crypto/sha1.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto_error.h"
#include "support/crypto/hex.h"

namespace kestrava::crypto {
namespace {

using test::ToHex;

struct Sha1LengthVector {
  std::size_t length;
  const char* digest;
};

// Digests from hashlib, written by make_vectors.py.
#include "sha1_vectors.inc"

std::vector<std::uint8_t> PatternMessage(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Hashes `message`, handing it to UpdateHash `chunk` bytes at a time.
std::string Digest(std::span<const std::uint8_t> message, std::size_t chunk) {
  Sha1 hash;
  hash.StartHash();
  for (std::size_t done = 0; done < message.size(); done += chunk) {
    hash.UpdateHash(message.subspan(done, std::min(chunk, message.size() - done)));
  }
  std::array<std::uint8_t, 20> digest;
  hash.FinishHash(digest);
  return ToHex(digest);
}

struct FipsExample {
  const char* name;
  std::string message;
  const char* digest;
};

class Sha1Fips : public ::testing::TestWithParam<FipsExample> {};

TEST_P(Sha1Fips, GivesThePublishedDigest) {
  const FipsExample& e = GetParam();
  EXPECT_EQ(Digest(AsBytes(e.message), e.message.size() + 1), e.digest);
  // Pieces that straddle block boundaries must not change anything.
  EXPECT_EQ(Digest(AsBytes(e.message), 1000), e.digest);
}

INSTANTIATE_TEST_SUITE_P(
    Fips180Examples, Sha1Fips,
    ::testing::Values(FipsExample{"abc", "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
                      FipsExample{"TwoBlocks",
                                  "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                  "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
                      FipsExample{"MillionA", std::string(1000000, 'a'),
                                  "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"}),
    [](const auto& p) { return std::string(p.param.name); });

// Lengths around the padding boundaries (55/56 bytes, whole blocks), fed
// whole, byte by byte and in pieces that do not divide the block size.
class Sha1Length : public ::testing::TestWithParam<Sha1LengthVector> {};

TEST_P(Sha1Length, AgreesWithAnIndependentDigestHoweverTheInputIsSplit) {
  const auto message = PatternMessage(GetParam().length);
  for (std::size_t chunk : {message.size() + 1, std::size_t{1}, std::size_t{7}, std::size_t{63}}) {
    EXPECT_EQ(Digest(message, chunk), GetParam().digest) << "pieces of " << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(PaddingBoundaries, Sha1Length, ::testing::ValuesIn(kSha1LengthVectors),
                         [](const auto& p) { return std::to_string(p.param.length); });

TEST(Sha1State, RefusesInputAndFinishUnlessStarted) {
  Sha1 hash;
  std::array<std::uint8_t, 20> digest{};
  const std::uint8_t byte = 'a';
  auto expectNotInitialized = [&](auto op) {
    try {
      op();
      ADD_FAILURE() << "no error raised";
    } catch (const CryptoError& e) {
      EXPECT_STREQ(e.what(), "SHA1: Not initialized");
    }
  };

  EXPECT_FALSE(hash.Started());
  expectNotInitialized([&] { hash.UpdateHash({&byte, 1}); });
  expectNotInitialized([&] { hash.FinishHash(digest); });

  // FinishHash ends the hash: a second finish or more input is refused.
  hash.StartHash();
  hash.UpdateHash({&byte, 1});
  hash.FinishHash(digest);
  EXPECT_FALSE(hash.Started());
  expectNotInitialized([&] { hash.UpdateHash({&byte, 1}); });
  expectNotInitialized([&] { hash.FinishHash(digest); });

  hash.StartHash();
  hash.WipeHash();
  expectNotInitialized([&] { hash.UpdateHash({&byte, 1}); });
}

TEST(Sha1State, StartHashDiscardsEarlierInput) {
  Sha1 hash;
  hash.StartHash();
  hash.UpdateHash(AsBytes("leftover input that must not count"));
  hash.StartHash();
  hash.UpdateHash(AsBytes("abc"));
  std::array<std::uint8_t, 20> digest;
  hash.FinishHash(digest);
  EXPECT_EQ(ToHex(digest), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1State, RefusesADigestBufferShorterThan20Bytes) {
  Sha1 hash;
  hash.StartHash();
  std::array<std::uint8_t, 19> small{};
  EXPECT_THROW(hash.FinishHash(small), std::invalid_argument);
}

}  // namespace
}  // namespace kestrava::crypto
