/*
 * Translates system failures into the Winsock-style numbers and texts the client reports. errno
 * values and getaddrinfo() results are turned into codes, through a lookup table and a switch. A
 * second table then gives each code its text, with the system's message as a fallback. Both tables
 * are function-local statics, built once on first use.
 */
#include "net/socket_error_codes.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace kestrava::net {

namespace {

// errno -> Winsock code. EPIPE is what Linux reports for a send after the
// peer has gone; the Winsock code for sending on a closed connection (10058)
// says the same and makes the client close its side, as for a reset.
const std::map<int, int>& ErrnoTable() {
  // Several errno values share one code: EACCES and EPERM give 10013, EMFILE and ENFILE give
  // 10024, ENOBUFS and ENOMEM give 10055, and ESHUTDOWN and EPIPE give 10058.
  static const std::map<int, int> table = {
      {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},
      {EPERM, 10013},        {EFAULT, 10014},          {EINVAL, 10022},
      {EMFILE, 10024},       {ENFILE, 10024},          {EWOULDBLOCK, 10035},
      {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},
      {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
      {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
      {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
      {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
      {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},
      {ECONNRESET, 10054},   {ENOBUFS, 10055},         {ENOMEM, 10055},
      {EISCONN, 10056},      {ENOTCONN, 10057},        {ESHUTDOWN, 10058},
      {EPIPE, 10058},        {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
      {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063},
      {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
  };
  return table;
}

const std::map<int, const char*>& TextTable() {
  // Codes 11001 to 11004 have no errno entry; they come only from WinsockCodeFromResolverError.
  static const std::map<int, const char*> table = {
      {10004, "Interrupted system call."},
      {10009, "Bad file number."},
      {10013, "Access denied."},
      {10014, "Bad address."},
      {10022, "Invalid argument."},
      {10024, "Too many open files."},
      {10035, "Operation would block. "},
      {10036, "Operation now in progress."},
      {10037, "Operation already in progress."},
      {10038, "Socket operation on non-socket."},
      {10039, "Destination address required."},
      {10040, "Message too long."},
      {10041, "Protocol wrong type for socket."},
      {10042, "Bad protocol option."},
      {10043, "Protocol not supported."},
      {10044, "Socket type not supported."},
      {10045, "Operation not supported on socket."},
      {10046, "Protocol family not supported."},
      {10047, "Address family not supported by protocol family."},
      {10048, "Address already in use."},
      {10049, "Cannot assign requested address."},
      {10050, "Network is down."},
      {10051, "Network is unreachable."},
      {10052, "Net dropped connection or reset."},
      {10053, "Software caused connection abort."},
      {10054, "Connection reset by peer."},
      {10055, "No buffer space available."},
      {10056, "Socket is already connected."},
      {10057, "Socket is not connected."},
      {10058, "Cannot send or receive after socket is closed."},
      {10059, "Too many references, cannot splice."},
      {10060, "Connection timed out."},
      {10061, "Connection refused."},
      {10062, "Too many levels of symbolic links."},
      {10063, "File name too long."},
      {10064, "Host is down."},
      {10065, "No route to host."},
      {10066, "Directory not empty"},
      {11001, "Host not found."},
      // Resolver failures other than an unknown name.
      {11002, "Temporary failure in name resolution."},
      {11003, "Non-recoverable failure in name resolution."},
      {11004, "Host has no address."},
  };
  return table;
}

}  // namespace

int WinsockCodeFromErrno(int errnoValue) {
  const auto& table = ErrnoTable();
  auto it = table.find(errnoValue);
  // An errno without an entry keeps its own number, ENOENT for instance, and SocketErrorText later
  // answers it with the system's message.
  return it == table.end() ? errnoValue : it->second;
}

int WinsockCodeFromResolverError(int gaiError, int errnoValue) {
  // Unknown name, no data and address-family failures all read as "Host not found."; the last two
  // are compiled only where the platform defines them.
  switch (gaiError) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return kWsaHostNotFound;
    case EAI_AGAIN:
      return 11002;
    case EAI_FAIL:
      return 11003;
    // An out-of-memory result from the resolver reports the same 10055 as ENOMEM from a socket
    // call.
    case EAI_MEMORY:
      return 10055;
    // EAI_SYSTEM puts the real cause in errno, which the caller must pass as it stood right after
    // getaddrinfo().
    case EAI_SYSTEM:
      return WinsockCodeFromErrno(errnoValue);
    // Any other result, such as EAI_SERVICE or EAI_BADFLAGS, becomes the generic non-recoverable
    // resolver failure.
    default:
      return 11003;
  }
}

std::string SocketErrorText(int code) {
  const auto& table = TextTable();
  auto it = table.find(code);
  if (it != table.end()) return it->second;
  // Codes from 1 to 9999 can only be unmapped errno values, so the system text describes them.
  // Zero, negative codes and unknown codes from 10000 up give an empty second line.
  if (code > 0 && code < 10000) return std::strerror(code);
  return "";
}

}  // namespace kestrava::net
