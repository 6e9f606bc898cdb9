#pragma once

// Remembers, per account, a keyed BLAKE2b tag of the last password that
// passed the slow Argon2 check, so that the program's upload every 30 s and
// its account check cost one fast hash instead. The key is random for each
// run of the service and never leaves memory; tags of different names differ
// even for one password.

#include <sodium.h>

#include <array>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace kestrava::service {

class VerifiedPasswords {
 public:
  VerifiedPasswords();
  ~VerifiedPasswords();
  VerifiedPasswords(const VerifiedPasswords&) = delete;
  VerifiedPasswords& operator=(const VerifiedPasswords&) = delete;

  // True when this password is the one last verified for the name.
  bool Matches(std::string_view name, std::string_view password) const;
  void Remember(std::string_view name, std::string_view password);

 private:
  using Tag = std::array<unsigned char, crypto_generichash_BYTES>;
  Tag TagOf(std::string_view name, std::string_view password) const;

  std::array<unsigned char, crypto_generichash_KEYBYTES> key_;
  mutable std::shared_mutex mutex_;
  std::map<std::string, Tag, std::less<>> tags_;
};

}  // namespace kestrava::service
