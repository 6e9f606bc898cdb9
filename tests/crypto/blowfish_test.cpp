/*
 * Tests the Blowfish component. Single-block encryption is checked against published vectors, both
 * for fixed keys and for prefixes of 1 to 24 bytes of one key. Further tests cover key size limits
 * with the exact error text, and the keyed and unkeyed states with key material wiped to 0xFF.
 * Also covered are how the IV is chosen and CFB-8 encryption with its chaining register. Key sizes
 * go to SetKey in bits next to the key bytes, and the tables are inspected through the PArray,
 * SBoxes, IV and Chain accessors.
 */
#include "crypto/blowfish.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crypto/crypto_error.h"
#include "support/crypto/hex.h"

namespace kestrava::crypto {
namespace {

using test::BlockFromHex;
using test::FromHex;
using test::ToHex;

// True when every byte of the component's key material is 0xFF, as it is
// while the component is unkeyed.
bool KeyMaterialWiped(const Blowfish& blowfish) {
  // ~0u is cast to each element's own type, so the same lambda checks 32-bit words against
  // 0xFFFFFFFF and bytes against 0xFF.
  auto allFF = [](const auto& words) {
    return std::all_of(words.begin(), words.end(), [](auto w) { return w == decltype(w)(~0u); });
  };
  // SBoxes is a range of boxes; each box is checked with the same lambda as the flat arrays.
  return allFF(blowfish.PArray()) &&
         std::all_of(blowfish.SBoxes().begin(), blowfish.SBoxes().end(), allFF) &&
         allFF(blowfish.IV()) && allFF(blowfish.Chain());
}

void KeyWithHex(Blowfish& blowfish, std::string_view keyHex) {
  const auto key = FromHex(keyHex);
  // The bit count is derived from the decoded length, e.g. 16 hex digits give 8 bytes and 64 bits;
  // nullopt means no IV is given, so the component derives one itself.
  blowfish.SetKey(key, static_cast<std::int32_t>(key.size() * 8), std::nullopt);
}

// Expects `op` to raise a CryptoError whose text is exactly `message`.
template <typename Op>
void ExpectCryptoError(Op op, const std::string& message) {
  // A normal return from op is reported as a failure; exceptions of other types are not caught
  // here and reach gtest, which fails the test.
  try {
    op();
    ADD_FAILURE() << "no error raised; expected \"" << message << "\"";
  } catch (const CryptoError& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

// Eric Young's Blowfish ECB test data: key, plain text, cipher text.
struct EcbVector {
  // Each field is 16 hex digits, one 8-byte block or key.
  const char* key;
  const char* plain;
  const char* cipher;
};

class BlowfishEcb : public ::testing::TestWithParam<EcbVector> {};

TEST_P(BlowfishEcb, EncryptsAndDecryptsThePublishedVector) {
  const EcbVector& v = GetParam();
  Blowfish blowfish;
  KeyWithHex(blowfish, v.key);

  // One output block serves both directions; decryption is fed the expected cipher text, not the
  // encryption result, so each direction is checked on its own.
  CipherBlock out;
  blowfish.EncryptBlock(BlockFromHex(v.plain), out);
  EXPECT_EQ(ToHex(out), v.cipher);
  blowfish.DecryptBlock(BlockFromHex(v.cipher), out);
  EXPECT_EQ(ToHex(out), v.plain);

  // The block operations also work when input and output are one block.
  CipherBlock inPlace = BlockFromHex(v.plain);
  // Input and output are the same object, so the block must be fully read before any of it is
  // written.
  blowfish.EncryptBlock(inPlace, inPlace);
  EXPECT_EQ(ToHex(inPlace), v.cipher);
  blowfish.DecryptBlock(inPlace, inPlace);
  EXPECT_EQ(ToHex(inPlace), v.plain);
}

INSTANTIATE_TEST_SUITE_P(
    EricYoungVariableKey, BlowfishEcb,
    ::testing::Values(EcbVector{"0000000000000000", "0000000000000000", "4EF997456198DD78"},
                      EcbVector{"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
                      EcbVector{"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
                      EcbVector{"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
                      EcbVector{"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
                      EcbVector{"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
                      EcbVector{"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
                      EcbVector{"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
                      EcbVector{"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
                      EcbVector{"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
                      EcbVector{"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
                      EcbVector{"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
                      EcbVector{"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
                      EcbVector{"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
                      EcbVector{"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
                      EcbVector{"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
                      EcbVector{"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
                      EcbVector{"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
                      EcbVector{"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
                      EcbVector{"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
                      EcbVector{"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
                      EcbVector{"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
                      EcbVector{"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
                      EcbVector{"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
                      EcbVector{"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
                      EcbVector{"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
                      EcbVector{"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
                      EcbVector{"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
                      EcbVector{"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
                      EcbVector{"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
                      EcbVector{"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
                      EcbVector{"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
                      EcbVector{"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"}));

// Eric Young's key-length data: the first n bytes of one key encrypt the
// same block. Lengths that are not a multiple of 4 exercise the cyclic use
// of the key bytes across P-array words.
struct KeyLengthVector {
  // bytes is how many leading bytes of the 24-byte key in the test below are used.
  int bytes;
  const char* cipher;
};

class BlowfishKeyLength : public ::testing::TestWithParam<KeyLengthVector> {};

TEST_P(BlowfishKeyLength, UsesTheKeyBytesCyclically) {
  // 48 hex digits give 24 bytes, so first() with bytes from 1 to 24 stays inside the key.
  const auto fullKey = FromHex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const KeyLengthVector& v = GetParam();
  Blowfish blowfish;
  // The bit count follows the byte count, e.g. 3 bytes give 24 bits; a byte count that is not a
  // multiple of 4 forces key bytes to wrap across P-array words.
  blowfish.SetKey(std::span(fullKey).first(static_cast<std::size_t>(v.bytes)), v.bytes * 8,
                  std::nullopt);
  CipherBlock out;
  blowfish.EncryptBlock(BlockFromHex("FEDCBA9876543210"), out);
  EXPECT_EQ(ToHex(out), v.cipher);
}

INSTANTIATE_TEST_SUITE_P(
    EricYoungSetKey, BlowfishKeyLength,
    ::testing::Values(
        KeyLengthVector{1, "F9AD597C49DB005E"}, KeyLengthVector{2, "E91D21C1D961A6D6"},
        KeyLengthVector{3, "E9C2B70A1BC65CF3"}, KeyLengthVector{4, "BE1E639408640F05"},
        KeyLengthVector{5, "B39E44481BDB1E6E"}, KeyLengthVector{6, "9457AA83B1928C0D"},
        KeyLengthVector{7, "8BB77032F960629D"}, KeyLengthVector{8, "E87A244E2CC85E82"},
        KeyLengthVector{9, "15750E7A4F4EC577"}, KeyLengthVector{10, "122BA70B3AB64AE0"},
        KeyLengthVector{11, "3A833C9AFFC537F6"}, KeyLengthVector{12, "9409DA87A90F6BF2"},
        KeyLengthVector{13, "884F80625060B8B4"}, KeyLengthVector{14, "1F85031C19E11968"},
        KeyLengthVector{15, "79D9373A714CA34F"}, KeyLengthVector{16, "93142887EE3BE15C"},
        KeyLengthVector{17, "03429E838CE2D14B"}, KeyLengthVector{18, "A4299E27469FF67B"},
        KeyLengthVector{19, "AFD5AED1C1BC96A8"}, KeyLengthVector{20, "10851C0E3858DA9F"},
        KeyLengthVector{21, "E6F51ED79B9DB21F"}, KeyLengthVector{22, "64A6E14AFD36B46F"},
        KeyLengthVector{23, "80C7D7D45A5479AD"}, KeyLengthVector{24, "05044B62FA52D080"}));

TEST(BlowfishKeySize, AcceptsTheLongestKey) {
  // 448 bits is the limit; the key schedule must not read past 56 bytes.
  std::vector<std::uint8_t> key(56);
  // 37 is odd, so consecutive key bytes always differ; the pattern changes across the whole 56
  // bytes.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 37 + 1);
  Blowfish blowfish;
  blowfish.SetKey(key, 448, std::nullopt);
  EXPECT_TRUE(blowfish.Keyed());
}

class BlowfishInvalidKeySize : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(BlowfishInvalidKeySize, IsRefusedWithTheSizeInTheMessage) {
  const std::int32_t bits = GetParam();
  // The buffer holds 64 bytes, enough for 512 bits, so every refusal here comes from the size
  // check itself.
  const std::vector<std::uint8_t> key(64, 0x5A);
  Blowfish blowfish;
  // Keying first lets the test show that a refused size still leaves the earlier key wiped.
  KeyWithHex(blowfish, "0123456789ABCDEF");
  ExpectCryptoError([&] { blowfish.SetKey(key, bits, std::nullopt); },
                    "Blowfish: Invalid key size - " + std::to_string(bits));
  // The earlier key was wiped before the size was checked.
  EXPECT_FALSE(blowfish.Keyed());
  EXPECT_TRUE(KeyMaterialWiped(blowfish));
}

// Sizes above 448, zero, negatives, and sizes that are not a whole number of bytes (1, 12, 159);
// each appears verbatim in the message, e.g. "-8".
INSTANTIATE_TEST_SUITE_P(OverMaxZeroNegativeOrPartialByte, BlowfishInvalidKeySize,
                         ::testing::Values(456, 512, 0, -8, -1, 1, 12, 159));

TEST(BlowfishState, NewComponentIsUnkeyedWithWipedKeyMaterial) {
  Blowfish blowfish;
  EXPECT_FALSE(blowfish.Keyed());
  EXPECT_TRUE(KeyMaterialWiped(blowfish));
  EXPECT_EQ(blowfish.Algorithm(), "Blowfish");
  // Block and key sizes are reported in bits: 64 bits is an 8-byte block, and 448 bits is 56
  // bytes.
  EXPECT_EQ(blowfish.BlockSize(), 64);
  EXPECT_EQ(blowfish.MaxKeySize(), 448);
}

TEST(BlowfishState, WipeKeyFillsKeyMaterialWithFFAndUnkeys) {
  Blowfish blowfish;
  KeyWithHex(blowfish, "0123456789ABCDEF");
  ASSERT_FALSE(KeyMaterialWiped(blowfish));
  blowfish.WipeKey();
  EXPECT_FALSE(blowfish.Keyed());
  EXPECT_TRUE(KeyMaterialWiped(blowfish));
}

TEST(BlowfishState, UnkeyedComponentRefusesEveryCipherOperation) {
  Blowfish fresh;
  Blowfish wiped;
  KeyWithHex(wiped, "0123456789ABCDEF");
  wiped.WipeKey();

  // A component that was never keyed and one that was wiped must behave alike.
  for (Blowfish* blowfish : {&fresh, &wiped}) {
    CipherBlock block{};
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    const std::string message = "Blowfish: Not initialized";
    ExpectCryptoError([&] { blowfish->EncryptBlock(block, block); }, message);
    ExpectCryptoError([&] { blowfish->DecryptBlock(block, block); }, message);
    ExpectCryptoError([&] { blowfish->EncryptCFB8(buffer, buffer, 4); }, message);
    ExpectCryptoError([&] { blowfish->DecryptCFB8(buffer, buffer, 4); }, message);
    // The refused CFB-8 calls must not have touched the buffer.
    EXPECT_THAT(buffer, ::testing::ElementsAre(1, 2, 3, 4));
  }
}

// The key schedule must start from the initial tables each time, not from those left by the
// previous key.
TEST(BlowfishState, RekeyingGivesTheSameTablesAsAFreshComponent) {
  Blowfish reused;
  KeyWithHex(reused, "FEDCBA9876543210");
  KeyWithHex(reused, "0123456789ABCDEF");
  Blowfish fresh;
  KeyWithHex(fresh, "0123456789ABCDEF");
  EXPECT_EQ(reused.PArray(), fresh.PArray());
  EXPECT_EQ(reused.SBoxes(), fresh.SBoxes());
  EXPECT_EQ(reused.IV(), fresh.IV());
}

TEST(BlowfishIv, WithoutAnIvItIsTheEncryptionOfEightFFBytes) {
  Blowfish blowfish;
  // For this all-zero key, encrypting an all-FF block gives 014933E0CDAFF6E4, the same pair as in
  // the ECB table above.
  KeyWithHex(blowfish, "0000000000000000");
  // The published vector for this key and an all-FF block.
  EXPECT_EQ(ToHex(blowfish.IV()), "014933E0CDAFF6E4");
  // The chaining register starts from the IV.
  EXPECT_EQ(blowfish.Chain(), blowfish.IV());
}

TEST(BlowfishIv, AGivenIvIsTakenAsItIs) {
  Blowfish blowfish;
  const auto key = FromHex("0123456789ABCDEF");
  const CipherBlock iv = BlockFromHex("0011223344556677");
  // An 8-byte key is passed as 64 bits.
  blowfish.SetKey(key, 64, iv);
  EXPECT_EQ(blowfish.IV(), iv);
  EXPECT_EQ(blowfish.Chain(), iv);
}

// CFB-8 under a fixed key, with buffers of readable text.
class BlowfishCfb8 : public ::testing::Test {
 protected:
  // 32 hex digits give a 16-byte, 128-bit key.
  void SetUp() override { KeyWithHex(blowfish, "0123456789ABCDEF0123456789ABCDEF"); }

  // Works on its own copy and encrypts that in place; the component's chain advances with each
  // call.
  std::vector<std::uint8_t> Encrypt(std::vector<std::uint8_t> bytes) {
    blowfish.EncryptCFB8(bytes.data(), bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return bytes;
  }

  static std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
  }

  Blowfish blowfish;
};

TEST_F(BlowfishCfb8, FirstByteIsThePlainByteXorTheFirstByteOfTheEncryptedIv) {
  CipherBlock o;
  // EncryptBlock is called first, and the test relies on it leaving the chain at the IV.
  blowfish.EncryptBlock(blowfish.IV(), o);
  const auto c = Encrypt({0x5C});
  EXPECT_EQ(c[0], 0x5C ^ o[0]);
}

TEST_F(BlowfishCfb8, ChainingRegisterHoldsTheLastEightCipherBytes) {
  // The text is 19 bytes, longer than one block, so the chain must have shifted past its IV bytes.
  const auto c = Encrypt(Bytes("a game window title"));
  EXPECT_EQ(ToHex(blowfish.Chain()), ToHex(std::vector(c.end() - 8, c.end())));
}

TEST_F(BlowfishCfb8, ChainCarriesOverBetweenCallsUntilResetChain) {
  const auto whole = Encrypt(Bytes("split across three calls"));
  // ResetChain sets the chain back to the IV, so the split run starts where the whole run did.
  blowfish.ResetChain();
  std::vector<std::uint8_t> pieces = Bytes("split across three calls");
  // The 24-byte text is fed as 5, 1 and 18 bytes; the result must match the single-call result
  // byte for byte.
  blowfish.EncryptCFB8(pieces.data(), pieces.data(), 5);
  blowfish.EncryptCFB8(pieces.data() + 5, pieces.data() + 5, 1);
  blowfish.EncryptCFB8(pieces.data() + 6, pieces.data() + 6,
                       static_cast<std::int32_t>(pieces.size() - 6));
  EXPECT_EQ(pieces, whole);
}

TEST_F(BlowfishCfb8, SizeZeroOrLessLeavesBufferAndChainAlone) {
  std::vector<std::uint8_t> buffer = Bytes("untouched");
  const CipherBlock chainBefore = blowfish.Chain();
  // Zero and negative sizes must be no-ops for both directions.
  for (std::int32_t size : {0, -1, -100}) {
    blowfish.EncryptCFB8(buffer.data(), buffer.data(), size);
    blowfish.DecryptCFB8(buffer.data(), buffer.data(), size);
  }
  EXPECT_EQ(buffer, Bytes("untouched"));
  EXPECT_EQ(blowfish.Chain(), chainBefore);
}

TEST_F(BlowfishCfb8, DecryptionInPlaceAndIntoAnotherBufferAgree) {
  const auto plain = Bytes("feedback uses the cipher byte, not the plain one");
  const auto cipher = Encrypt(plain);

  blowfish.ResetChain();
  std::vector<std::uint8_t> separate(cipher.size());
  // Decrypting into a separate buffer must give the plain text back.
  blowfish.DecryptCFB8(cipher.data(), separate.data(), static_cast<std::int32_t>(cipher.size()));
  EXPECT_EQ(separate, plain);

  blowfish.ResetChain();
  std::vector<std::uint8_t> inPlace = cipher;
  // In place, each cipher byte must be read into the feedback before the plain byte overwrites it.
  blowfish.DecryptCFB8(inPlace.data(), inPlace.data(), static_cast<std::int32_t>(inPlace.size()));
  EXPECT_EQ(inPlace, plain);
}

TEST_F(BlowfishCfb8, EncryptionIntoAnotherBufferLeavesTheInputAlone) {
  const auto plain = Bytes("input stays as it was");
  std::vector<std::uint8_t> out(plain.size());
  blowfish.EncryptCFB8(plain.data(), out.data(), static_cast<std::int32_t>(plain.size()));
  blowfish.ResetChain();
  // Encrypting into another buffer must give the same bytes as encrypting in place from the same
  // chain.
  EXPECT_EQ(out, Encrypt(plain));
  EXPECT_EQ(plain, Bytes("input stays as it was"));
}

}  // namespace
}  // namespace kestrava::crypto
