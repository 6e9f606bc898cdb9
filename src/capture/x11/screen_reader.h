#pragma once

// Reads rectangles of the screen (the root window's pixels, so whatever lies
// on top shows) into bitmaps.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/bitmap.h"
#include "capture/window_system.h"
#include "capture/x11/frame_memory.h"
#include "capture/x11/in_flight_bands.h"
#include "capture/x11/pixel_layout.h"
#include "capture/x11/shm_segment.h"
#include "capture/x11/x11_display.h"

namespace kestrava::x11 {

struct ScreenReadOptions {
  // Read through a shared memory segment when the server offers MIT-SHM.
  bool sharedMemory = true;
  // The largest image one GetImage reply may carry; 0 leaves it to the
  // server's maximum request length. Larger reads go in bands of rows.
  std::size_t maxImageBytes = 0;
  // The shared segment: a few slots, one band of rows each, that the server
  // fills while we convert the band before. Its size does not grow with the
  // read, only a row wider than a slot makes the slots one row each.
  std::size_t ringBytes = std::size_t{2} << 20;
};

class ScreenReader {
 public:
  ScreenReader(const Display& display, const ScreenReadOptions& options);
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // See WindowSystem::CopyScreen. False when the screen's pixel format is
  // not one we read or the server refuses the read; throws when the
  // connection is lost.
  // With `rowsFinal`, see WindowSystem::CopyScreenInBands.
  bool Copy(const Rect& area, Bitmap& target, int x, int y,
            const std::function<void(int rows)>& rowsFinal = {});

  // Memory for bitmaps that the server writes into itself: a read of whole
  // rows into such a bitmap skips the ring, when the screen's pixels are the
  // bitmap's own layout. Empty when reads do not go through shared memory.
  PixelAllocator FrameAllocator();

  // Whether reads currently go through shared memory (it is given up for
  // good after the first failure).
  bool UsesSharedMemory() const { return shmAvailable_; }
  // How many reads went straight into a bitmap's own shared memory.
  std::size_t DirectReads() const { return directReads_; }
  // The bytes of the shared segment, 0 before the first shared read.
  std::size_t SharedBytes() const { return segment_ ? segment_->Size() : 0; }

 private:
  // Reads the on-screen rectangle (x, y, width, height) into `dst`.
  // `rowsRead` hears how many rows from the top of the rectangle are in
  // `dst`: band by band through shared memory, all at once at the end the
  // plain way (its bands can still fail after some arrived).
  // `frame` is the segment holding `dst` when the target's memory is shared
  // with the server, else null.
  using RowsRead = std::function<void(int rows)>;
  bool Read(int x, int y, int width, int height, std::uint8_t* dst, std::size_t dstStride,
            const ShmSegment* frame, const RowsRead& rowsRead);
  // Reads whole rows straight into `frame` from byte `offset` on. On
  // failure, `done` rows from the top are there and were reported; later
  // rows may hold part of what the server wrote.
  bool ReadDirect(int x, int y, int width, int height, const ShmSegment& frame, std::size_t offset,
                  const RowsRead& rowsRead, int& done);
  // On failure, `done` rows from the top are in `dst` and were reported;
  // the rest are untouched.
  bool ReadShared(int x, int y, int width, int height, std::uint8_t* dst, std::size_t dstStride,
                  const RowsRead& rowsRead, int& done);
  // Asks the server for `rows` screen rows from (x, y), `width` wide, into
  // `segment` from byte `offset` on.
  xcb_shm_get_image_cookie_t AskForRows(const ShmSegment& segment, std::size_t offset, int x, int y,
                                        int width, int rows);
  // Takes the reply for `band`: true when its rows are there, in the
  // screen's depth, between `minBytes` and `maxBytes` of them; false when
  // the server refused. Throws when the connection is lost.
  bool TakeRows(const RingBand& band, std::size_t minBytes, std::size_t maxBytes);
  // Makes sure the ring has a segment whose slots hold a row of `stride`
  // bytes; false when the server or the system refuses one.
  bool ReserveRing(std::size_t stride);
  bool ReadPlain(int x, int y, int width, int height, std::uint8_t* dst, std::size_t dstStride);
  std::size_t SourceStride(int width) const;

  const Display& display_;
  ScreenReadOptions options_;
  PixelLayout layout_;
  bool readable_ = false;
  int scanlinePad_ = 32;
  bool shmAvailable_ = false;
  // The server writes rows as the frame keeps them.
  bool frameLayout_ = false;
  std::shared_ptr<FrameMemorySource> frames_;
  std::size_t directReads_ = 0;
  std::unique_ptr<ShmSegment> segment_;
  std::size_t slotBytes_ = 0;
};

}  // namespace kestrava::x11
