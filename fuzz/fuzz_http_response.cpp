// Feeds arbitrary bytes to the response reader as a server's answer: head,
// interim responses and body in every framing. Besides crashes, leaks and
// hangs, it checks that the outcome does not depend on how the bytes are cut
// into receives, and that no body outgrows its limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/connection_memory_source.h"
#include "net/http_response.h"
#include "net/net_errors.h"

namespace {

using kestrava::net::ConnectionInput;
using kestrava::net::MemorySource;
using kestrava::net::NetError;
using kestrava::net::ResponseLimits;

// Small limits so the fuzzer reaches them with short inputs.
constexpr ResponseLimits kLimits{200, 1000, 2000};

std::string Outcome(const std::string& bytes, std::size_t pieceSize, std::size_t recvSize) {
  MemorySource source(bytes, pieceSize);
  ConnectionInput input(source, recvSize, 0);
  try {
    const auto response = ReadResponseHead(input, kLimits);
    const std::string body = ReadResponseBody(input, response, kLimits);
    if (body.size() > kLimits.maxBodySize) std::abort();
    if (response.contentLength > 0 &&
        body.size() > static_cast<std::uint64_t>(response.contentLength)) {
      std::abort();
    }
    return "body " + std::to_string(response.code) + " " + body;
  } catch (const NetError& e) {
    return std::string("error ") + typeid(e).name() + " " + e.what();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string whole = Outcome(bytes, SIZE_MAX, 8192);
  const std::string trickle = Outcome(bytes, 1, 3);
  if (whole != trickle) std::abort();
  return 0;
}
