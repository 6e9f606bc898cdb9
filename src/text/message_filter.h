#pragma once

// Cleans the message that goes with every uploaded picture: masks a fixed
// list of rude words and defuses HTML mark-up and quote characters, because
// the service shows the text on a web page.

#include <string>

namespace kestrava::text {

// Applies the replacements in their fixed order, each to the result of the
// previous one. Matching ignores letter case for the ASCII letters only (the
// text is UTF-8, so bytes above 127 are compared as they are); replacement
// texts are inserted as written and are not searched again by the same step.
// Never fails.
std::string FilterMessage(const std::string& text);

}  // namespace kestrava::text
