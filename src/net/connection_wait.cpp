/*
 * Waits for a socket event in slices, so a long wait can run the event pump between slices or, in
 * the quiet variant, run nothing. A limit of 0 or less waits without end.
 */
#include "net/connection_wait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "net/event_pump.h"

namespace kestrava::net {

namespace {

using Clock = std::chrono::steady_clock;

// Polls fd for one slice of sliceMs, also across interrupted polls.
bool PollSlice(int fd, short events, int sliceMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(sliceMs);
  for (;;) {
    // Rounding up polls a sub-millisecond remainder for 1 ms instead of spinning on 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // let the caller's socket call report it
    if (left <= 0 || Clock::now() >= end) return false;
  }
}

}  // namespace

bool WaitForSocket(int fd, short events, int limitMs, int sliceMs, EventPump* pump) {
  if (limitMs <= 0) {
    for (;;) {
      if (PollSlice(fd, events, sliceMs)) return true;
      RunEventPumpStep(pump);
    }
  }
  int left = limitMs;
  while (left > 0) {
    // The first slice takes the remainder: a 250 ms limit with 100 ms slices polls 50, 100 and 100
    // ms.
    const int slice = left % sliceMs == 0 ? sliceMs : left % sliceMs;
    if (PollSlice(fd, events, slice)) return true;
    left -= slice;
    RunEventPumpStep(pump);
  }
  return false;
}

bool WaitForSocketQuietly(int fd, short events, int limitMs) {
  if (limitMs <= 0) {
    for (;;) {
      // Without a limit it polls in 60000 ms slices for ever, with no pump step between them.
      if (PollSlice(fd, events, 60000)) return true;
    }
  }
  return PollSlice(fd, events, limitMs);
}

}  // namespace kestrava::net
