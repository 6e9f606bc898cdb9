#pragma once

// Makes a text safe inside the login query. The HTTP client sends the query
// exactly as given, so a raw "&", "=", "#", "+", "%", "\", a byte above 127 or a
// control byte in a user name or password would change, cut or corrupt the
// parameters the service sees.

#include <string>
#include <string_view>

namespace kestrava::net {

// Percent-encodes every byte outside the unreserved set of RFC 3986 (letters,
// digits, "-", ".", "_", "~") as "%XX" with upper-case hex digits.
std::string EncodeQueryValue(std::string_view text);

}  // namespace kestrava::net
