#include "net/http_request.h"

namespace kestrava::net {

namespace {

constexpr std::size_t kFoldWidth = 1024;

void AddHeader(std::string& head, const char* name, const std::string& value) {
  if (value.empty()) return;
  head += FoldHeaderLine(std::string(name) + ": " + value);
  head += "\r\n";
}

}  // namespace

std::string FoldHeaderLine(const std::string& line) {
  std::string folded;
  std::string rest = line;
  while (rest.size() > kFoldWidth) {
    // The last blank that keeps this piece within the width; a continuation
    // starts with its blank, which must not be taken as a fold point again.
    const std::size_t blank = rest.rfind(' ', kFoldWidth);
    if (blank == std::string::npos || blank == 0) break;
    folded += rest.substr(0, blank);
    folded += "\r\n";
    rest.erase(0, blank);
  }
  folded += rest;
  return folded;
}

std::string BuildRequestHead(const HttpRequestRecord& request, HttpVersion version) {
  std::string head = request.method + " " + request.target + " HTTP/" +
                     (version == HttpVersion::kHttp11 ? "1.1" : "1.0") + "\r\n";
  AddHeader(head, "Connection", request.connection);
  AddHeader(head, "Content-Type", request.contentType);
  if (request.contentLength >= 0) {
    AddHeader(head, "Content-Length", std::to_string(request.contentLength));
  }
  AddHeader(head, "Host", request.host);
  AddHeader(head, "Accept", request.accept);
  AddHeader(head, "User-Agent", request.userAgent);
  head += "\r\n";
  return head;
}

}  // namespace kestrava::net
