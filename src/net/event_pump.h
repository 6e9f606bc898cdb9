#pragma once

// Keeps the windows alive while a network call waits. The program hands one
// pump to each of its HTTP clients; a client calls one step of it after
// every idle slice of a wait (250 ms while waiting for data, 125 ms while
// connecting), never while sending or resolving a name.

#include <thread>

namespace kestrava::net {

class EventPump {
 public:
  // The thread that creates the pump owns it: only that thread's waits run
  // its steps.
  EventPump();
  virtual ~EventPump();
  EventPump(const EventPump&) = delete;
  EventPump& operator=(const EventPump&) = delete;

  // Dispatches at most one pending event of the user-interface thread.
  virtual void Step() = 0;
  // True once the program is closing: the waiting call then gives up at once
  // with "Operation aborted" instead of holding the close back.
  virtual bool Aborted() const { return false; }

  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }

 private:
  std::thread::id owner_;
};

// One step of the responsiveness rule, for the waits of a client: runs
// `pump` (when there is one and this is its thread), then raises
// OperationAborted when the pump reports that the program is closing. A
// call made on any other thread never dispatches the user interface's
// events.
void RunEventPumpStep(EventPump* pump);

}  // namespace kestrava::net
