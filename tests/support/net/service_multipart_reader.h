#pragma once

// Reads back a multipart/form-data body as a service would, so tests can
// check the parts an upload carries without restating the builder's bytes.

#include <iosfwd>
#include <string>
#include <vector>

namespace kestrava::net {

struct MultipartPart {
  std::string name;
  std::string fileName;     // empty for a text field
  std::string contentType;  // empty for a text field
  std::string value;

  bool operator==(const MultipartPart&) const = default;
};

struct MultipartBody {
  std::vector<MultipartPart> parts;
  std::string error;  // empty when the body is well formed
};

void PrintTo(const MultipartPart& part, std::ostream* os);

MultipartBody ReadMultipart(const std::string& body, const std::string& contentType);

}  // namespace kestrava::net
