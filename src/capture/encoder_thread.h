#pragma once

// The thread that encodes a grab's frame while the grab still fills it.
// Started with the first frame and kept for as long as its owner lives, so
// a grab starts no thread and the encoder's output block is used again.

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/bitmap.h"
#include "capture/jpeg_encoder.h"

namespace kestrava {

class EncoderThread {
 public:
  EncoderThread() = default;
  // Cancels nothing: a frame begun must have been finished.
  ~EncoderThread();
  EncoderThread(const EncoderThread&) = delete;
  EncoderThread& operator=(const EncoderThread&) = delete;

  // Begins encoding `frame` as `gate` publishes its rows. False when no
  // thread can be had: then the caller encodes the finished frame itself.
  // The frame and the gate must outlive Finish.
  bool Begin(const Bitmap& frame, int quality, RowGate& gate);
  // Waits for the frame begun last to be encoded (cancel its gate first to
  // give it up) and returns its bytes, or throws its error.
  std::vector<unsigned char> Finish();

 private:
  void Run();

  JpegEncoder encoder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The frame being encoded; null when the thread is idle.
  const Bitmap* frame_ = nullptr;
  int quality_ = 0;
  RowGate* gate_ = nullptr;
  bool done_ = false;
  bool stopping_ = false;
  std::vector<unsigned char> bytes_;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace kestrava
