#pragma once

// The client reports socket failures with Winsock-style codes and texts, as
// the error log and the service's support have always seen them. System
// errors are mapped here; see socket_error_codes.cpp for the table.

#include <string>

namespace kestrava::net {

// Winsock-style codes the client itself reacts to.
inline constexpr int kWsaEBadF = 10009;
inline constexpr int kWsaENotSock = 10038;
inline constexpr int kWsaEConnAborted = 10053;
inline constexpr int kWsaEConnReset = 10054;
inline constexpr int kWsaEShutdown = 10058;
inline constexpr int kWsaETimedOut = 10060;
inline constexpr int kWsaEConnRefused = 10061;
inline constexpr int kWsaHostNotFound = 11001;

// The code for an errno value. A value without a Winsock counterpart keeps
// its own number (all below 10000, so they cannot be mistaken for one).
int WinsockCodeFromErrno(int errnoValue);

// The code for a getaddrinfo() result other than 0; EAI_SYSTEM goes through
// errnoValue.
int WinsockCodeFromResolverError(int gaiError, int errnoValue);

// The second line of "Socket Error # %d\r\n%s": the Winsock text of a known
// code; for a code that came through unmapped from the system, the system's
// own text, so the user still reads what went wrong.
std::string SocketErrorText(int code);

}  // namespace kestrava::net
