/*
 * Builds a multipart/form-data body by hand for the upload form: seven text fields, then the
 * picture as a file part, closed by the final boundary. No value is escaped, so none may contain
 * the boundary text.
 */
#include "upload_body.h"

namespace kestrava::service::test {
namespace {

void AppendField(std::string& body, const std::string& boundary, const std::string& name,
                 const std::string& value) {
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
          value + "\r\n";
}

}  // namespace

std::string UploadBody(const UploadFields& fields, const std::string& boundary) {
  const std::string number = std::to_string(fields.number);
  std::string body;
  AppendField(body, boundary, "resu", fields.user);
  AppendField(body, boundary, "ssap", fields.password);
  AppendField(body, boundary, "fn", number + ".jpg");
  AppendField(body, boundary, "fnum", number);
  AppendField(body, boundary, "msg", fields.message);
  AppendField(body, boundary, "game", fields.game);
  AppendField(body, boundary, "ver", fields.version);
  // The number names the file; number 3 gives fn "3.jpg", fnum "3" and filename "3.jpg". The
  // closing delimiter is the boundary followed by "--".
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"userfile\"; filename=\"" +
          number + ".jpg\"\r\nContent-Type: file\r\n\r\n" + fields.jpeg + "\r\n--" + boundary +
          "--\r\n";
  return body;
}

std::string UploadContentType(const std::string& boundary) {
  return "multipart/form-data; boundary=" + boundary;
}

}  // namespace kestrava::service::test
