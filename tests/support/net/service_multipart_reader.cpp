/*
 * Parses a multipart/form-data body back into its parts so tests can check what a client sent.
 * ReadMultipart takes the boundary from the content type, checks that the body starts with the
 * opening delimiter and ends with the closing one, and splits what lies between them on each inner
 * delimiter. Each part's head gives its name, filename and Content-Type, and the bytes after its
 * blank line become its value. The first mismatch stops the parse and leaves its reason in error.
 */
#include "support/net/service_multipart_reader.h"

#include <ostream>
#include <string_view>

namespace kestrava::net {
namespace {

// The value of `key="..."` in a header line; quotes inside are not expected.
std::string QuotedValue(std::string_view header, std::string_view key) {
  const std::string pattern = std::string(key) + "=\"";
  const std::size_t start = header.find(pattern);
  if (start == std::string_view::npos) return "";
  const std::size_t from = start + pattern.size();
  // When no closing quote follows, find returns npos, substr clamps the length, and the value runs
  // to the end of the header.
  return std::string(header.substr(from, header.find('"', from) - from));
}

}  // namespace

void PrintTo(const MultipartPart& part, std::ostream* os) {
  *os << "{" << part.name << ", " << part.fileName << ", " << part.contentType << ", "
      << part.value.size() << " bytes}";
}

MultipartBody ReadMultipart(const std::string& body, const std::string& contentType) {
  MultipartBody result;
  const std::string prefix = "multipart/form-data; boundary=";
  if (contentType.rfind(prefix, 0) != 0) {
    result.error = "content type " + contentType;
    return result;
  }
  const std::string boundary = contentType.substr(prefix.size());
  // For boundary b these are "--b\r\n", "\r\n--b\r\n" and "\r\n--b--\r\n"; the CRLF before each
  // later delimiter belongs to the delimiter, so it is not part of the value before it.
  const std::string first = "--" + boundary + "\r\n";
  const std::string next = "\r\n--" + boundary + "\r\n";
  const std::string last = "\r\n--" + boundary + "--\r\n";
  if (body.rfind(first, 0) != 0) {
    result.error = "body does not start with the delimiter";
    return result;
  }
  // The size test comes first so that the compare offset and the inner length below cannot wrap
  // around.
  if (body.size() < first.size() + last.size() ||
      body.compare(body.size() - last.size(), last.size(), last) != 0) {
    result.error = "body does not end with the closing delimiter";
    return result;
  }
  const std::string_view inner =
      std::string_view(body).substr(first.size(), body.size() - first.size() - last.size());
  std::size_t start = 0;
  for (;;) {
    // The last part has no following delimiter, so end is npos and substr takes the rest of inner.
    const std::size_t end = inner.find(next, start);
    const std::string_view part =
        inner.substr(start, end == std::string_view::npos ? end : end - start);
    const std::size_t headEnd = part.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) {
      result.error = "part without an empty line after its headers";
      return result;
    }
    const std::string_view head = part.substr(0, headEnd);
    MultipartPart parsed;
    parsed.name = QuotedValue(head, "name");
    parsed.fileName = QuotedValue(head, "filename");
    if (const std::size_t type = head.find("\r\nContent-Type: "); type != std::string_view::npos)
      parsed.contentType = std::string(head.substr(type + 16));
    parsed.value = std::string(part.substr(headEnd + 4));
    result.parts.push_back(parsed);
    if (end == std::string_view::npos) break;
    start = end + next.size();
  }
  return result;
}

}  // namespace kestrava::net
