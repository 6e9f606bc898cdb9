#pragma once

// Caps on a request's head (request line and header lines), checked byte by
// byte as the HTTP library reads them. The library grows a line without
// bound until it ends and accepts any number of header lines, and it matches
// a Range header with a regular expression whose recursion grows with the
// header's length (megabytes of stack for a few kilobytes of header). A head
// past any cap ends the connection.

#include <cstddef>

namespace kestrava::service {

struct RequestHeadLimits {
  std::size_t maxBytes = 32 * 1024;
  std::size_t maxLines = 100;
  // Real clients ask for one or two ranges.
  std::size_t maxRangeLineBytes = 200;
};

class RequestHeadGuard {
 public:
  explicit RequestHeadGuard(const RequestHeadLimits& limits) : limits_(limits) {}

  // Starts a new head.
  void Reset();
  // Takes the head's next byte; false once the head breaks a cap.
  bool Accept(char byte);

 private:
  RequestHeadLimits limits_;
  std::size_t bytes_ = 0;
  std::size_t lines_ = 0;
  std::size_t lineBytes_ = 0;
  bool rangeLine_ = false;
};

}  // namespace kestrava::service
