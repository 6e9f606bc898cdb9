/*
 * Turns the service's exchanges into requests on a borrowed HttpTransport, each address being
 * baseUrl_ plus a fixed path. The login is a GET with percent-encoded query values, and the upload
 * is a multipart POST built whole in memory before it is sent. Every error the transport raises
 * reaches the caller unchanged.
 */
#include "net/service_client.h"

#include <utility>

#include "net/credential_encoding.h"
#include "net/multipart_form_data.h"
#include "net/service_host.h"
#include "text/message_filter.h"
#include "text/text_file.h"

namespace kestrava::net {

ServiceClient::ServiceClient(HttpTransport& transport, std::string baseUrl)
    : transport_(transport), baseUrl_(std::move(baseUrl)) {}

std::string ServiceClient::Login(const std::string& user, const std::string& password,
                                 const std::string& version) {
  return transport_.Get(baseUrl_ + "/camlogin.php?resu=" + EncodeQueryValue(user) + "&ssap=" +
                        EncodeQueryValue(password) + "&ver=" + EncodeQueryValue(version));
}

void ServiceClient::Disconnect() {
  transport_.Disconnect();
}

std::string ServiceClient::UploadCapture(const UploadRequest& request) {
  const std::string message = text::FilterMessage(request.message);
  const std::string number = std::to_string(request.pictureNumber);
  const std::string fileName = number + ".jpg";

  MultipartFormData body;
  body.AppendFieldPart("resu", request.user);
  body.AppendFieldPart("ssap", request.password);
  body.AppendFieldPart("fn", fileName);
  body.AppendFieldPart("fnum", number);
  body.AppendFieldPart("msg", message);
  body.AppendFieldPart("game", request.gameName);
  body.AppendFieldPart("ver", request.version);
  // Without a picture the userfile part is still sent, empty, so the body always carries the same
  // set of parts.
  if (request.jpeg)
    body.AppendFilePart("userfile", fileName, *request.jpeg, "file");
  else
    body.AppendFilePart("userfile", fileName, std::string_view(), "file");
  body.CloseBody();

  std::string reply =
      transport_.Post(baseUrl_ + "/users/upload.php", body.Bytes(), body.ContentType());
  // This runs only after Post returns, so a failed request leaves the file untouched. A failed
  // write throws after the upload has already been sent.
  text::WriteTextFile(reply, "log.txt");
  return reply;
}

std::string ServiceClient::HomePage() const {
  return baseUrl_ + "/";
}

std::string RequestGameList(HttpTransport& transport) {
  return transport.Get(ServiceBaseUrl() + "/gamelist.html");
}

}  // namespace kestrava::net
