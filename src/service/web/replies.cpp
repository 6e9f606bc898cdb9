/*
 * Fills in status, body, content type and a cache rule for the routes' replies, and answers
 * If-None-Match checks; text replies are never stored, pages must be revalidated.
 */
#include "service/web/replies.h"

#include "service/site/pages/info_pages.h"
#include "service/web/web_server.h"

namespace kestrava::service {

void ReplyText(httplib::Response& response, int status, std::string_view text) {
  response.status = status;
  response.set_content(std::string(text), "text/plain; charset=utf-8");
  response.set_header("Cache-Control", "no-store");
}

void ReplyPage(httplib::Response& response, int status, std::string html) {
  response.status = status;
  response.set_content(std::move(html), "text/html; charset=utf-8");
  response.set_header("Cache-Control", "no-cache");
}

void ReplyMessage(httplib::Response& response, int status, std::string_view heading,
                  std::string_view text) {
  ReplyPage(response, status, MessagePage(heading, text));
}

void CloseAfterReply(httplib::Response& response) {
  response.set_header("Connection", "close");
  // Outside a served connection only the Connection header is set.
  if (auto* connection = WebServer::CurrentConnection()) connection->CloseAfterReply();
}

// Both sides lose surrounding blanks and a "W/" prefix, so W/"a" matches "a". Example: the header
// "x", W/"y" against the tag "y" fails on the first item and matches on the second.
bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag) {
  auto strip = [](std::string_view tag) {
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    return tag;
  };
  const std::string_view wanted = strip(etag);
  while (!ifNoneMatch.empty()) {
    const std::size_t comma = ifNoneMatch.find(',');
    const std::string_view tag = strip(ifNoneMatch.substr(0, comma));
    if (tag == "*" || tag == wanted) return true;
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace kestrava::service
