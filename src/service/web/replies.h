#pragma once

// Small helpers the routes share to fill in replies.

#include <string>
#include <string_view>

#include <httplib.h>

namespace kestrava::service {

// A one-line text reply (the program's replies, refusals of uploads).
void ReplyText(httplib::Response& response, int status, std::string_view text);
// An HTML page.
void ReplyPage(httplib::Response& response, int status, std::string html);
// The error page of a status, with a heading and a sentence.
void ReplyMessage(httplib::Response& response, int status, std::string_view heading,
                  std::string_view text);
// The connection ends after this reply, for requests whose body stays unread.
void CloseAfterReply(httplib::Response& response);

// Whether an If-None-Match header value names the entity tag (weak
// comparison; "*" names any).
bool EtagMatches(std::string_view ifNoneMatch, std::string_view etag);

}  // namespace kestrava::service
