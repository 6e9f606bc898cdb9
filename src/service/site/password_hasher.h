#pragma once

// Argon2id password hashes from libsodium, in its self-describing text form
// ("$argon2id$v=19$m=19456,t=2,p=1$..."), so a hash verifies with the
// parameters it was made with. New hashes use 19 MiB and 2 passes (the
// usual minimum for Argon2id): about 12 ms here. Each hash needs its memory
// while it runs, so only a few run at once and the service stays small when
// many sign-ins arrive together.

#include <semaphore>
#include <string>
#include <string_view>

namespace kestrava::service {

class PasswordHasher {
 public:
  static constexpr unsigned long long kPasses = 2;
  static constexpr std::size_t kMemoryBytes = 19 * 1024 * 1024;
  static constexpr std::ptrdiff_t kMaxConcurrent = 2;

  PasswordHasher();

  // Throws std::runtime_error when the memory for the hash cannot be had.
  std::string Hash(std::string_view password);
  // False also for a hash text that is not a valid Argon2 hash.
  bool Verify(std::string_view hash, std::string_view password);

 private:
  std::counting_semaphore<kMaxConcurrent> slots_{kMaxConcurrent};
};

}  // namespace kestrava::service
