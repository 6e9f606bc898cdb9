#include "net/event_pump.h"

#include <mutex>
#include <thread>

#include "net/net_errors.h"

namespace kestrava::net {

namespace {

struct InstalledPump {
  std::mutex mutex;
  EventPump* pump = nullptr;
  std::thread::id thread;
};

InstalledPump& Installed() {
  static InstalledPump installed;
  return installed;
}

}  // namespace

EventPump::~EventPump() = default;

void SetEventPump(EventPump* pump) {
  InstalledPump& installed = Installed();
  std::lock_guard lock(installed.mutex);
  installed.pump = pump;
  installed.thread = std::this_thread::get_id();
}

namespace {

EventPump* PumpOfThisThread() {
  InstalledPump& installed = Installed();
  std::lock_guard lock(installed.mutex);
  return installed.thread == std::this_thread::get_id() ? installed.pump : nullptr;
}

}  // namespace

void RunEventPumpStep() {
  EventPump* pump = PumpOfThisThread();
  if (pump == nullptr) return;
  // The step may run any event handler, the window's close included, so the
  // lock is not held meanwhile and the pump is looked up again afterwards: a
  // pump taken away during its own step was taken away by the closing
  // window, and the call ends like any other call of a closing program.
  pump->Step();
  EventPump* after = PumpOfThisThread();
  if (after == nullptr || after->Aborted()) throw OperationAborted();
}

}  // namespace kestrava::net
