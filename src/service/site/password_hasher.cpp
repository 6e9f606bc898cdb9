/*
 * Hashes and verifies passwords with libsodium's Argon2id string functions, passing each call
 * through a counting semaphore. Hash and Verify each hold a slot for the whole libsodium call, so
 * at most kMaxConcurrent of them run at once and the rest wait in acquire.
 */
#include "service/site/password_hasher.h"

#include <sodium.h>

#include <stdexcept>

namespace kestrava::service {
namespace {

// Releases a slot when the scope ends.
class Slot {
 public:
  // Blocks until a slot is free; the destructor gives it back even when the hashing throws.
  explicit Slot(std::counting_semaphore<PasswordHasher::kMaxConcurrent>& slots) : slots_(slots) {
    slots_.acquire();
  }
  ~Slot() { slots_.release(); }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

 private:
  std::counting_semaphore<PasswordHasher::kMaxConcurrent>& slots_;
};

}  // namespace

PasswordHasher::PasswordHasher() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

std::string PasswordHasher::Hash(std::string_view password) {
  char hash[crypto_pwhash_STRBYTES];
  // The buffer is filled before the slot is taken, so nothing but the libsodium call runs while a
  // slot is held.
  Slot slot(slots_);
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), kPasses, kMemoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("not enough memory to hash a password");
  }
  // libsodium writes a NUL-terminated string, and the std::string is built up to that NUL.
  return hash;
}

bool PasswordHasher::Verify(std::string_view hash, std::string_view password) {
  // libsodium reads the hash as a C string of bounded length.
  if (hash.size() >= crypto_pwhash_STRBYTES) return false;
  // The copy ends in a NUL, and the size check above has already turned away any text too long for
  // the buffer, before a slot is taken.
  const std::string text(hash);
  Slot slot(slots_);
  return crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()) == 0;
}

}  // namespace kestrava::service
