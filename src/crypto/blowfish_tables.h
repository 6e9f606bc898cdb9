#pragma once

// Blowfish's initial tables: the fractional hexadecimal digits of pi, eight
// to a word, P-array first, then S-box 0 to 3 (blowfish_tables.cpp, written
// by make_blowfish_tables.py).

#include <array>
#include <cstddef>
#include <cstdint>

namespace kestrava::crypto {

inline constexpr std::size_t kBlowfishPWords = 18;
inline constexpr std::size_t kBlowfishSBoxes = 4;
inline constexpr std::size_t kBlowfishSBoxWords = 256;

extern const std::array<std::uint32_t, kBlowfishPWords> kBlowfishInitialP;
extern const std::array<std::array<std::uint32_t, kBlowfishSBoxWords>, kBlowfishSBoxes>
    kBlowfishInitialS;

}  // namespace kestrava::crypto
