#pragma once

// Waiting on a socket under the responsiveness rule: the wait is cut into
// slices and the event pump runs one step after every slice in which the
// socket did not become ready.

namespace kestrava::net {

class EventPump;

inline constexpr int kDataWaitSliceMs = 250;
inline constexpr int kConnectWaitSliceMs = 125;

// Waits until fd reports one of events (or an error or hang-up). limitMs 0
// waits without limit; a limited wait is cut into slices counted back from
// its end, so the first slice takes what is left over. Returns false when the
// limit ran out. Time spent in the pump's steps does not count against the
// limit: a dialog opened from a nested event must not make the call fail.
// The steps are those of `pump` (none when null). Raises OperationAborted
// from the pump.
bool WaitForSocket(int fd, short events, int limitMs, int sliceMs, EventPump* pump);

// Waits for fd without pumping (sending must not dispatch events); false
// when limitMs (0: none) passed without readiness.
bool WaitForSocketQuietly(int fd, short events, int limitMs);

}  // namespace kestrava::net
