/*
 * Keeps one worker thread that waits on a condition variable for a frame handed over by Begin. It
 * encodes the frame with the mutex released, then stores the bytes or the exception for Finish.
 * Each Begin must be followed by Finish before the next one.
 */
#include "capture/encoder_thread.h"

#include <system_error>
#include <utility>

namespace kestrava {

EncoderThread::~EncoderThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool EncoderThread::Begin(const Bitmap& frame, int quality, RowGate& gate) {
  if (!thread_.joinable()) {
    try {
      // Started on the first Begin only; it lives until the destructor sets stopping_.
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      return false;
    }
  }
  {
    std::lock_guard lock(mutex_);
    frame_ = &frame;
    quality_ = quality;
    gate_ = &gate;
    done_ = false;
    bytes_.clear();
    error_ = nullptr;
  }
  changed_.notify_all();
  return true;
}

std::vector<unsigned char> EncoderThread::Finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_; });
  // A null frame makes the worker's wait predicate false, so it sleeps until the next Begin.
  frame_ = nullptr;
  gate_ = nullptr;
  done_ = false;
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  return std::move(bytes_);
}

void EncoderThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || (frame_ != nullptr && !done_); });
    if (stopping_) return;
    const Bitmap& frame = *frame_;
    const int quality = quality_;
    RowGate& gate = *gate_;
    // Released during the encode, so Finish can wait on the variable meanwhile.
    lock.unlock();
    std::vector<unsigned char> bytes;
    std::exception_ptr error;
    try {
      bytes = encoder_.Encode(frame, quality, &gate);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    bytes_ = std::move(bytes);
    error_ = error;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace kestrava
