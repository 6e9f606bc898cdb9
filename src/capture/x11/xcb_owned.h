#pragma once

// Owners for what xcb hands out with malloc: replies, errors and events.
// Every reply and error goes into one of these the moment it arrives, so no
// early return or exception can leak it.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kestrava::x11 {

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

using OwnedError = Owned<xcb_generic_error_t>;

// A reply together with the error the server sent instead, if any. Both are
// null when the connection is gone.
template <typename Reply>
struct ReplyOrError {
  Owned<Reply> reply;
  OwnedError error;
};

// Waits for the reply of `cookie` with the generated xcb_*_reply function.
// Errors always come back through the reply call rather than the event
// queue, which nobody here reads.
template <typename Reply, typename Cookie>
ReplyOrError<Reply> Await(xcb_connection_t* connection,
                          Reply* (*replyFn)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                          Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply* reply = replyFn(connection, cookie, &error);
  return {Owned<Reply>(reply), OwnedError(error)};
}

// The same when only the reply matters: a server error reads as "nothing".
template <typename Reply, typename Cookie>
Owned<Reply> AwaitReply(xcb_connection_t* connection,
                        Reply* (*replyFn)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                        Cookie cookie) {
  return std::move(Await(connection, replyFn, cookie).reply);
}

}  // namespace kestrava::x11
