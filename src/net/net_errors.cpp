/*
 * Builds the socket error text and throws it: code 10054 gives "Socket Error # 10054\r\nConnection
 * reset by peer."
 */
#include "net/net_errors.h"

#include "net/socket_error_codes.h"

namespace kestrava::net {

std::string SocketErrorMessage(int code) {
  return "Socket Error # " + std::to_string(code) + "\r\n" + SocketErrorText(code);
}

void RaiseSocketError(int code) {
  throw SocketError(code, SocketErrorMessage(code));
}

}  // namespace kestrava::net
