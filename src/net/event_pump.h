#pragma once

// Keeps the windows alive while a network call waits. The window layer
// installs one pump for the whole process; the HTTP client calls one step of
// it after every idle slice of a wait (250 ms while waiting for data, 125 ms
// while connecting), never while sending or resolving a name.

namespace kestrava::net {

class EventPump {
 public:
  virtual ~EventPump();
  // Dispatches at most one pending event of the user-interface thread.
  virtual void Step() = 0;
  // True once the program is closing: the waiting call then gives up at once
  // with "Operation aborted" instead of holding the close back.
  virtual bool Aborted() const { return false; }
};

// Installs the process-wide pump; null switches pumping off. Steps run only
// on the thread that installed the pump, so a call made on any other thread
// never dispatches the user interface's events.
void SetEventPump(EventPump* pump);

// One step of the responsiveness rule, for the waits of the client: runs the
// pump (when installed and on its thread), then raises OperationAborted
// when the pump reports that the program is closing.
void RunEventPumpStep();

}  // namespace kestrava::net
