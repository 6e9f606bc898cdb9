#pragma once

// Frames that the X server writes into itself: a bitmap whose pixels live in
// a segment shared with the server takes a screen read straight into its
// rows, with no copy through the reader's ring.
//
// The bitmaps may outlive the connection (the program's frames are kept
// apart from its window system): a segment made here is detached through the
// connection only while that is open.

#include <cstddef>
#include <memory>

#include "capture/pixel_memory.h"
#include "capture/x11/shm_segment.h"
#include "capture/x11/x11_display.h"

namespace kestrava::x11 {

class FrameMemorySource : public std::enable_shared_from_this<FrameMemorySource> {
 public:
  explicit FrameMemorySource(const Display& display) : display_(&display) {}

  // Memory of `bytes` bytes attached in the server, or null once the source
  // is stopped or closed, or when the system or the server refuses it.
  std::unique_ptr<PixelMemory> Allocate(std::size_t bytes);
  // An allocator for bitmaps, which keeps the source alive.
  PixelAllocator Allocator();

  // The segment of `memory` when this source made it and its connection is
  // open; null otherwise.
  const ShmSegment* SegmentOf(const PixelMemory* memory) const;

  // No more memory is made; what was made is still read into and detached.
  void Stop() { stopped_ = true; }
  // The connection is going: nothing made here touches it any more.
  void Close() { display_ = nullptr; }
  bool Closed() const { return display_ == nullptr; }

 private:
  const Display* display_;
  bool stopped_ = false;
};

}  // namespace kestrava::x11
