#pragma once

// The desktop program filters a message before it uploads it: it drops "<"
// and ">", turns "&" into "*", a double quote into the six characters
// "&quot;" and an apostrophe into two. No "&" survives that filter, so in a
// message from the program "&quot;" can only stand for a double quote, and
// "''" for one apostrophe. Messages are stored as sent; pages show them as
// typed, and escape them afterwards like any user text.

#include <string>
#include <string_view>

namespace kestrava::service {

// The message as its sender typed it: "&quot;" becomes a double quote and
// each "''", paired left to right, one apostrophe. Everything else stays.
std::string MessageAsTyped(std::string_view sent);

}  // namespace kestrava::service
