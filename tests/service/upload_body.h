#pragma once

// Upload bodies shaped as the program builds them: the seven fields, then
// the file part "userfile" with the content type "file".

#include <string>

namespace kestrava::service::test {

inline constexpr const char* kTestBoundary = "---------------------------120524101502123";

struct UploadFields {
  std::string user;
  std::string password;
  int number = 1;
  std::string message = "hello";
  std::string game = "SuperTuxKart";
  std::string version = "1.2";
  std::string jpeg;
};

std::string UploadBody(const UploadFields& fields, const std::string& boundary = kTestBoundary);
std::string UploadContentType(const std::string& boundary = kTestBoundary);

}  // namespace kestrava::service::test
