#pragma once

// The eight parts of the program's upload: resu, ssap, fn, fnum, msg, game,
// ver and the file part userfile. Every part must be there exactly once;
// other parts are ignored.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/site/multipart_body.h"

namespace kestrava::service {

inline constexpr std::size_t kMaxMessageBytes = 1000;
inline constexpr std::size_t kMaxGameBytes = 200;

struct UploadForm {
  std::string user;
  std::string password;
  int pictureNumber = 0;
  std::string message;
  std::string game;
  std::string version;
  std::string_view jpeg;  // a view into the request body
  // The request body, when shared, so that the picture is kept without a copy.
  std::shared_ptr<const std::string> body;
};

struct UploadFormResult {
  UploadForm form;
  std::string error;  // one line; empty when the form was read
};

UploadFormResult ReadUploadForm(const std::vector<MultipartPart>& parts);

}  // namespace kestrava::service
