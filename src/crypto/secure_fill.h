#pragma once

// Key material and hash state are overwritten when they are no longer needed.
// A plain memset before an object dies is a dead store the optimiser may
// drop, so the fill goes through a volatile pointer.

#include <cstddef>
#include <cstdint>

namespace kestrava::crypto {

inline void SecureFill(void* data, std::size_t size, std::uint8_t value) {
  volatile std::uint8_t* p = static_cast<volatile std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = value;
}

}  // namespace kestrava::crypto
