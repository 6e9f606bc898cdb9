#pragma once

// A System V shared memory segment attached both here and in the X server,
// for MIT-SHM image reads. It is marked for removal as soon as the server
// holds it, so the kernel frees it once both sides let go, even if this
// process dies.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "capture/x11/x11_display.h"

namespace kestrava::x11 {

class ShmSegment {
 public:
  // What this process may do with the segment; the server always writes.
  enum class Access { kReadHere, kReadWriteHere };

  // A segment of at least `size` bytes, or null when the system or the
  // server refuses one (no SysV IPC, a remote server, ...).
  static std::unique_ptr<ShmSegment> Create(const Display& display, std::size_t size,
                                            Access access = Access::kReadHere);

  ~ShmSegment();
  ShmSegment(const ShmSegment&) = delete;
  ShmSegment& operator=(const ShmSegment&) = delete;

  xcb_shm_seg_t Id() const { return segment_; }
  const std::uint8_t* Data() const { return static_cast<const std::uint8_t*>(address_); }
  // Only for a segment made with kReadWriteHere.
  std::uint8_t* WritableData() { return static_cast<std::uint8_t*>(address_); }
  std::size_t Size() const { return size_; }

  // The display is going away: the segment is not detached through it when
  // it goes (the server lets go of it with the connection).
  void ForgetDisplay() { display_ = nullptr; }

 private:
  ShmSegment(const Display& display, void* address, std::size_t size, xcb_shm_seg_t segment)
      : display_(&display), address_(address), size_(size), segment_(segment) {}

  const Display* display_;
  void* address_;
  std::size_t size_;
  xcb_shm_seg_t segment_;
};

}  // namespace kestrava::x11
