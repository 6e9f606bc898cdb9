#pragma once

// The exceptions of the HTTP client and its connections. Every failure of a
// call is one of these; their message texts are what the error log records.

#include <stdexcept>
#include <string>

namespace kestrava::net {

class EIdException : public std::runtime_error {
 public:
  explicit EIdException(const std::string& message) : std::runtime_error(message) {}
};

class EIdProtocolReplyError : public EIdException {
 public:
  EIdProtocolReplyError(int code, const std::string& message)
      : EIdException(message), code_(code) {}
  int ReplyErrorCode() const { return code_; }

 private:
  int code_;
};

// A response that is not a final 2xx answer, a redirect included. The message
// is the status line; the error text is the body of that response.
class EIdHTTPProtocolException : public EIdProtocolReplyError {
 public:
  EIdHTTPProtocolException(int code, const std::string& statusLine, std::string errorText)
      : EIdProtocolReplyError(code, statusLine), error_text_(std::move(errorText)) {}
  const std::string& ErrorMessage() const { return error_text_; }

 private:
  std::string error_text_;
};

// "Socket Error # <code>\r\n<text>" with a Winsock-style code (see
// socket_error_codes.h for how system errors map onto them).
class EIdSocketError : public EIdException {
 public:
  EIdSocketError(int code, const std::string& message) : EIdException(message), code_(code) {}
  int LastError() const { return code_; }

 private:
  int code_;
};

class EIdConnectException : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdConnectTimeout : public EIdException {
 public:
  EIdConnectTimeout() : EIdException("Connect timed out.") {}
};

class EIdSilentException : public EIdException {
 public:
  using EIdException::EIdException;
};

class EIdConnClosedGracefully : public EIdSilentException {
 public:
  EIdConnClosedGracefully() : EIdSilentException("Connection Closed Gracefully.") {}
};

class EIdReadTimeout : public EIdException {
 public:
  EIdReadTimeout() : EIdException("Read Timeout") {}
};

class EIdReadLnMaxLineLengthExceeded : public EIdException {
 public:
  EIdReadLnMaxLineLengthExceeded() : EIdException("Max line length exceeded.") {}
};

class EIdIOHandlerPropInvalid : public EIdException {
 public:
  EIdIOHandlerPropInvalid() : EIdException("IOHandler value is not valid") {}
};

// Carries no text, as the service client has always reported it.
class EIdUnknownProtocol : public EIdException {
 public:
  EIdUnknownProtocol() : EIdException("") {}
};

class EIdInvalidSocket : public EIdException {
 public:
  EIdInvalidSocket() : EIdException("Cannot allocate socket.") {}
};

// A response head or body beyond the client's size limits; the call stops
// instead of letting a broken or hostile server fill the memory.
class EIdResponseTooLarge : public EIdException {
 public:
  EIdResponseTooLarge() : EIdException("Response too large") {}
};

// The event pump reported that the program is closing while a call waited.
class EIdOperationAborted : public EIdException {
 public:
  EIdOperationAborted() : EIdException("Operation aborted") {}
};

// The text "Socket Error # <code>\r\n<text>" for a Winsock-style code.
std::string SocketErrorMessage(int code);

// Raises EIdSocketError for a Winsock-style code.
[[noreturn]] void RaiseSocketError(int code);

}  // namespace kestrava::net
