#pragma once

// JPEG compression of a frame with libjpeg, as the service and the capture
// files expect it: baseline JFIF, 2x2 luma sampling, standard tables scaled
// for the quality.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "capture/bitmap.h"

namespace kestrava {

// An error reported by libjpeg; the message is "JPEG error #%d" with the
// library's message code.
class JpegError : public std::runtime_error {
 public:
  explicit JpegError(int messageCode);
  int MessageCode() const { return messageCode_; }

 private:
  int messageCode_;
};

// Encodes `frame` at `quality` (libjpeg's scale, 1..100; other values are
// held to it by the library). A frame of zero width or height gives no
// bytes. Library warnings are ignored; library errors throw JpegError.
std::vector<unsigned char> EncodeJpeg(const Bitmap& frame, int quality);

// The rows of a frame that another thread is still filling, top first. The
// filling thread publishes how many rows from the top are final; the
// encoding thread waits for the rows it needs next.
class RowGate {
 public:
  // Rows 0 to rows - 1 are final and will not change until the encoding
  // ends. Counts only grow.
  void Publish(int rows);
  // The frame will not be finished: waiting ends at once, now and later.
  void Cancel();
  // Blocks until at least `rows` rows are final or the gate is cancelled;
  // returns the number of final rows, or -1 when cancelled.
  int Wait(int rows);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int published_ = 0;
  bool cancelled_ = false;
};

// Thrown by EncodeJpegAsRowsArrive when its gate was cancelled.
class JpegAbandoned : public std::runtime_error {
 public:
  JpegAbandoned() : std::runtime_error("JPEG encoding abandoned") {}
};

// Encodes frames one after another into one output block that it keeps and
// grows, so that frames of a steady size cost no allocation but the bytes
// returned. One frame at a time.
class JpegEncoder {
 public:
  JpegEncoder() = default;
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  // As EncodeJpeg; with a gate, as EncodeJpegAsRowsArrive.
  std::vector<unsigned char> Encode(const Bitmap& frame, int quality, RowGate* gate = nullptr);

 private:
  unsigned char* block_ = nullptr;  // malloc'ed: libjpeg grows it from C frames
  std::size_t capacity_ = 0;
};

// As EncodeJpeg, for a frame whose rows another thread fills meanwhile:
// each batch of rows is encoded as soon as `gate` says it is final. The
// bytes equal those of EncodeJpeg on the finished frame. The frame's size
// must not change while it runs.
std::vector<unsigned char> EncodeJpegAsRowsArrive(const Bitmap& frame, int quality, RowGate& gate);

}  // namespace kestrava
