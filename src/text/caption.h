#pragma once

// The capture caption stamped above and below every grabbed picture.

#include <cstddef>
#include <string>

namespace kestrava::text {

// Length of the stored piece and of the whole caption (five pieces, one line).
inline constexpr std::size_t kCaptionPieceLength = 69;
inline constexpr std::size_t kCaptionLength = 5 * kCaptionPieceLength;

// Unscrambles the stored piece and joins five copies without a separator.
std::string BuildCaptionText();

}  // namespace kestrava::text
