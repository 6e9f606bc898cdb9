/*
 * Holds a map from account name to a keyed BLAKE2b tag of the last password remembered for it.
 * Matches compares a fresh tag under a shared lock, and Remember replaces the name's tag under an
 * exclusive lock. The key is made in the constructor and zeroed in the destructor. A Remember that
 * has not happened yet, or a new instance, makes every Matches false.
 */
#include "service/site/verified_passwords.h"

#include <cstdint>
#include <mutex>
#include <stdexcept>

namespace kestrava::service {

VerifiedPasswords::VerifiedPasswords() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
  // A fresh random key each time an instance is made, so tags from another instance never match.
  crypto_generichash_keygen(key_.data());
}

VerifiedPasswords::~VerifiedPasswords() {
  // Wipes the key in a way the compiler cannot drop as a dead store.
  sodium_memzero(key_.data(), key_.size());
}

VerifiedPasswords::Tag VerifiedPasswords::TagOf(std::string_view name,
                                                std::string_view password) const {
  // The name's length goes first, so that no (name, password) pair can be
  // shifted into another.
  const auto nameLength = static_cast<std::uint64_t>(name.size());
  crypto_generichash_state state;
  crypto_generichash_init(&state, key_.data(), key_.size(), crypto_generichash_BYTES);
  // Eight bytes of the length in host byte order. Without it, ("ab", "c") and ("a", "bc") would
  // feed the hash the same three bytes.
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&nameLength),
                            sizeof nameLength);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(name.data()),
                            name.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()),
                            password.size());
  Tag tag;
  crypto_generichash_final(&state, tag.data(), tag.size());
  return tag;
}

bool VerifiedPasswords::Matches(std::string_view name, std::string_view password) const {
  // The tag is computed before the lock is taken, so hashing never holds up other readers or
  // writers.
  const Tag tag = TagOf(name, password);
  std::shared_lock lock(mutex_);
  const auto found = tags_.find(name);
  // sodium_memcmp takes the same time wherever the tags first differ.
  return found != tags_.end() && sodium_memcmp(found->second.data(), tag.data(), tag.size()) == 0;
}

void VerifiedPasswords::Remember(std::string_view name, std::string_view password) {
  const Tag tag = TagOf(name, password);
  std::unique_lock lock(mutex_);
  // One entry per name: a later Remember replaces the earlier tag.
  tags_.insert_or_assign(std::string(name), tag);
}

}  // namespace kestrava::service
