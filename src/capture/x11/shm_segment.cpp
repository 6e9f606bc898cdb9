/*
 * Makes a private System V segment, maps it here and attaches it in the X server, then detaches
 * both sides on destruction; the server side is skipped once the display is forgotten or lost.
 */
#include "capture/x11/shm_segment.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "capture/x11/xcb_owned.h"

namespace kestrava::x11 {

std::unique_ptr<ShmSegment> ShmSegment::Create(const Display& display, std::size_t size,
                                               Access access) {
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* address = shmat(id, nullptr, access == Access::kReadHere ? SHM_RDONLY : 0);
  if (address == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return nullptr;
  }

  xcb_connection_t* c = display.Connection();
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  OwnedError error;
  // xcb_generate_id gives -1 when no id is left; then no attach is sent and the failure path below
  // unmaps the segment.
  if (segment != static_cast<xcb_shm_seg_t>(-1)) {
    error.reset(xcb_request_check(c, xcb_shm_attach_checked(c, segment, id, 0)));
  }
  // From here on the id is not needed: the segment lives while attached.
  shmctl(id, IPC_RMID, nullptr);
  if (segment == static_cast<xcb_shm_seg_t>(-1) || error || display.Lost()) {
    shmdt(address);
    display.ThrowIfLost();
    return nullptr;
  }
  return std::unique_ptr<ShmSegment>(new ShmSegment(display, address, size, segment));
}

ShmSegment::~ShmSegment() {
  if (display_ != nullptr && !display_->Lost()) {
    xcb_shm_detach(display_->Connection(), segment_);
    xcb_flush(display_->Connection());
  }
  shmdt(address_);
}

}  // namespace kestrava::x11
