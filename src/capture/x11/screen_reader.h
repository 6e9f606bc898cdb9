#pragma once

// Reads rectangles of the screen (the root window's pixels, so whatever lies
// on top shows) into 24-bit bitmaps.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/bitmap.h"
#include "capture/window_system.h"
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

  // Whether reads currently go through shared memory (it is given up for
  // good after the first failure).
  bool UsesSharedMemory() const { return shmAvailable_; }
  // The bytes of the shared segment, 0 before the first shared read.
  std::size_t SharedBytes() const { return segment_ ? segment_->Size() : 0; }

 private:
  // Reads the on-screen rectangle (x, y, width, height) into `dst`.
  // `rowsRead` hears how many rows from the top of the rectangle are in
  // `dst`: band by band through shared memory, all at once at the end the
  // plain way (its bands can still fail after some arrived).
  using RowsRead = std::function<void(int rows)>;
  bool Read(int x, int y, int width, int height, std::uint8_t* dst, std::size_t dstStride,
            const RowsRead& rowsRead);
  // On failure, `done` rows from the top are in `dst` and were reported;
  // the rest are untouched.
  bool ReadShared(int x, int y, int width, int height, std::uint8_t* dst, std::size_t dstStride,
                  const RowsRead& rowsRead, int& done);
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
  std::unique_ptr<ShmSegment> segment_;
  std::size_t slotBytes_ = 0;
};

}  // namespace kestrava::x11
