#pragma once

// The plain pages: the sponsor pages the program links to, and the pages of
// refusals and errors.

#include <optional>
#include <string>
#include <string_view>

namespace kestrava::service {

// "currency", "game" or "code"; nothing for another topic.
std::optional<std::string> SponsorPage(std::string_view topic);
// A page with a heading and one paragraph; both plain text.
std::string MessagePage(std::string_view heading, std::string_view text);

}  // namespace kestrava::service
