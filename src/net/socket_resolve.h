#pragma once

#include <netinet/in.h>

#include <string>

namespace kestrava::net {

// The IPv4 address of a host: "localhost" in any letter case is 127.0.0.1, a
// dotted address is taken as it is, anything else asks the system's resolver
// every time (no cache: the service may move). Blocks without pumping.
// Raises SocketError, 11001 "Host not found." for an unknown name.
in_addr ResolveHost(const std::string& host);

}  // namespace kestrava::net
