#pragma once

// The exceptions of the HTTP client and its connections. Every failure of a
// call is one of these; their message texts are what the error log records.

#include <stdexcept>
#include <string>

namespace kestrava::net {

class NetError : public std::runtime_error {
 public:
  explicit NetError(const std::string& message) : std::runtime_error(message) {}
};

class ProtocolReplyError : public NetError {
 public:
  ProtocolReplyError(int code, const std::string& message) : NetError(message), code_(code) {}
  int ReplyErrorCode() const { return code_; }

 private:
  int code_;
};

// A response that is not a final 2xx answer, a redirect included. The message
// is the status line; the error text is the body of that response.
class HttpError : public ProtocolReplyError {
 public:
  HttpError(int code, const std::string& statusLine, std::string errorText)
      : ProtocolReplyError(code, statusLine), error_text_(std::move(errorText)) {}
  const std::string& ErrorMessage() const { return error_text_; }

 private:
  std::string error_text_;
};

// "Socket Error # <code>\r\n<text>" with a Winsock-style code (see
// socket_error_codes.h for how system errors map onto them).
class SocketError : public NetError {
 public:
  SocketError(int code, const std::string& message) : NetError(message), code_(code) {}
  int LastError() const { return code_; }

 private:
  int code_;
};

class ConnectError : public NetError {
 public:
  using NetError::NetError;
};

class ConnectTimeout : public NetError {
 public:
  ConnectTimeout() : NetError("Connect timed out.") {}
};

class SilentNetError : public NetError {
 public:
  using NetError::NetError;
};

class ConnectionClosed : public SilentNetError {
 public:
  ConnectionClosed() : SilentNetError("Connection Closed Gracefully.") {}
};

class ReadTimeout : public NetError {
 public:
  ReadTimeout() : NetError("Read Timeout") {}
};

class LineTooLong : public NetError {
 public:
  LineTooLong() : NetError("Max line length exceeded.") {}
};

class NotConnected : public NetError {
 public:
  NotConnected() : NetError("IOHandler value is not valid") {}
};

// Carries no text, as the service client has always reported it.
class UnknownProtocol : public NetError {
 public:
  UnknownProtocol() : NetError("") {}
};

class SocketUnavailable : public NetError {
 public:
  SocketUnavailable() : NetError("Cannot allocate socket.") {}
};

// A response head or body beyond the client's size limits; the call stops
// instead of letting a broken or hostile server fill the memory.
class ResponseTooLarge : public NetError {
 public:
  ResponseTooLarge() : NetError("Response too large") {}
};

// The event pump reported that the program is closing while a call waited.
class OperationAborted : public NetError {
 public:
  OperationAborted() : NetError("Operation aborted") {}
};

// The text "Socket Error # <code>\r\n<text>" for a Winsock-style code.
std::string SocketErrorMessage(int code);

// Raises SocketError for a Winsock-style code.
[[noreturn]] void RaiseSocketError(int code);

}  // namespace kestrava::net
