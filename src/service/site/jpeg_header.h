#pragma once

// Whether uploaded bytes are a JPEG: libjpeg must read its header (markers
// up to the first scan). Nothing is decoded, so this costs microseconds.

#include <optional>
#include <string_view>

namespace kestrava::service {

struct JpegSize {
  int width = 0;
  int height = 0;
};

// The picture's size, or nothing when libjpeg cannot read the header.
std::optional<JpegSize> ReadJpegSize(std::string_view bytes);

}  // namespace kestrava::service
