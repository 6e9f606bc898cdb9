#pragma once

// Reads a whole multipart/form-data body (RFC 7578) that is already in
// memory. Part contents are views into the body: binary bytes stay exactly
// as sent. Anything malformed, cut short or beyond the limits is refused
// with a one-line reason; nothing is guessed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::service {

struct MultipartPart {
  std::string name;
  std::optional<std::string> filename;
  std::string contentType;
  std::string_view content;
};

struct MultipartLimits {
  std::size_t maxParts = 32;
  std::size_t maxHeadBytes = 4096;  // of one part's header lines
};

struct MultipartResult {
  std::vector<MultipartPart> parts;
  std::string error;  // empty when the body was read
};

// The boundary of a "multipart/form-data; boundary=..." Content-Type (the
// parameter may be quoted); nothing for another type or a bad boundary.
std::optional<std::string> MultipartBoundary(std::string_view contentType);

MultipartResult ParseMultipart(std::string_view body, std::string_view boundary,
                               const MultipartLimits& limits = {});

}  // namespace kestrava::service
