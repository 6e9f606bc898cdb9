/*
 * Turns a host name or dotted IPv4 text into one IPv4 address. It tries the loopback shortcut,
 * then a literal parse, then the system resolver, and raises SocketError with a Winsock-style code
 * on failure.
 */
#include "net/socket_resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "net/net_errors.h"
#include "net/socket_error_codes.h"

namespace kestrava::net {

in_addr ResolveHost(const std::string& host) {
  in_addr address{};
  std::string lower = host;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "localhost") {
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
  // A name with a NUL inside would be cut by the resolver into another name.
  if (host.empty() || host.find('\0') != std::string::npos) RaiseSocketError(kWsaHostNotFound);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // errno is cleared first so that an EAI_SYSTEM result maps the errno set by this call, not a
  // stale one.
  errno = 0;
  const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (result != 0) RaiseSocketError(WinsockCodeFromResolverError(result, errno));
  if (found == nullptr) RaiseSocketError(kWsaHostNotFound);
  // Only the first address returned is used; the AF_INET hint makes ai_addr a sockaddr_in.
  std::memcpy(&address, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, sizeof address);
  ::freeaddrinfo(found);
  return address;
}

}  // namespace kestrava::net
