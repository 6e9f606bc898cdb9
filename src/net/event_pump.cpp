#include "net/event_pump.h"

#include "net/net_errors.h"

namespace kestrava::net {

EventPump::EventPump() : owner_(std::this_thread::get_id()) {}

EventPump::~EventPump() = default;

void RunEventPumpStep(EventPump* pump) {
  if (pump == nullptr || !pump->OnOwnerThread()) return;
  // The step may run any event handler, the window's close included, so
  // whether the program is closing is asked afterwards.
  pump->Step();
  if (pump->Aborted()) throw OperationAborted();
}

}  // namespace kestrava::net
