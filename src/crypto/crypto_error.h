#pragma once

// The one error type of the cipher, hash and Base64 code. It carries exactly
// the message text the user (and the error log) sees.

#include <stdexcept>

namespace kestrava::crypto {

class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kestrava::crypto
