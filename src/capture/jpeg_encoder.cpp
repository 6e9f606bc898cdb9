#include "capture/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace kestrava {
namespace {

// libjpeg reports errors by calling error_exit, which must not return. It
// jumps back to Compress(); no C++ exception ever crosses the library's C
// frames, and nothing between the setjmp and the jump owns resources.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr /*info*/, int /*level*/) {}
void IgnoreOutput(j_common_ptr /*info*/) {}

// Collects the compressed bytes in one malloc'ed block that doubles when
// full. A plain C block because it is grown from inside the library, where
// an exception must not be thrown.
struct MemoryDestination {
  jpeg_destination_mgr pub;
  unsigned char* data;
  std::size_t capacity;
};

void InitDestination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
  dest->pub.next_output_byte = dest->data;
  dest->pub.free_in_buffer = dest->capacity;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<MemoryDestination*>(info->dest);
  // The library calls this only with the whole block full.
  const std::size_t used = dest->capacity;
  const std::size_t grown = dest->capacity * 2;
  auto* bigger = static_cast<unsigned char*>(std::realloc(dest->data, grown));
  if (bigger == nullptr) ERREXIT(info, JERR_OUT_OF_MEMORY);
  dest->data = bigger;
  dest->capacity = grown;
  dest->pub.next_output_byte = bigger + used;
  dest->pub.free_in_buffer = grown - used;
  return TRUE;
}

void TermDestination(j_compress_ptr /*info*/) {}

// Returned by Compress when the rows never came.
constexpr int kAbandoned = -2;

// Runs the compression; returns 0, the message code of the library error
// that stopped it, or kAbandoned. The caller destroys `info` in either case.
// With a gate, each batch waits until its rows are final; the wait never
// throws or jumps, so it is safe between the library's C frames.
int Compress(jpeg_compress_struct* info, ErrorManager* errors, MemoryDestination* dest,
             const Bitmap* frame, int quality, RowGate* gate) {
  if (setjmp(errors->jump) != 0) {
    return errors->pub.msg_code != 0 ? errors->pub.msg_code : -1;
  }
  jpeg_create_compress(info);
  info->dest = &dest->pub;
  info->image_width = static_cast<JDIMENSION>(frame->Width());
  info->image_height = static_cast<JDIMENSION>(frame->Height());
  info->input_components = kBytesPerPixel;
  // libjpeg-turbo reads blue, green, red, padding itself; the colour space
  // must be known before the defaults, which choose YCbCr from it.
  info->in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, quality, TRUE);
  jpeg_start_compress(info, TRUE);

  constexpr int kBatch = 16;
  JSAMPROW rows[kBatch];
  while (info->next_scanline < info->image_height) {
    const int first = static_cast<int>(info->next_scanline);
    const int count = std::min(kBatch, frame->Height() - first);
    if (gate != nullptr && gate->Wait(first + count) < first + count) return kAbandoned;
    for (int i = 0; i < count; ++i) {
      // The library only reads the rows; its interface is not const.
      rows[i] = const_cast<JSAMPROW>(frame->Row(first + i));
    }
    jpeg_write_scanlines(info, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_compress(info);
  return 0;
}

}  // namespace

JpegError::JpegError(int messageCode)
    : std::runtime_error("JPEG error #" + std::to_string(messageCode)), messageCode_(messageCode) {}

void RowGate::Publish(int rows) {
  {
    std::lock_guard lock(mutex_);
    if (rows <= published_) return;
    published_ = rows;
  }
  changed_.notify_all();
}

void RowGate::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  changed_.notify_all();
}

int RowGate::Wait(int rows) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return cancelled_ || published_ >= rows; });
  return cancelled_ ? -1 : published_;
}

JpegEncoder::~JpegEncoder() {
  std::free(block_);
}

std::vector<unsigned char> JpegEncoder::Encode(const Bitmap& frame, int quality, RowGate* gate) {
  if (frame.Empty()) return {};

  jpeg_compress_struct info;
  std::memset(&info, 0, sizeof info);  // so that destroy is safe at any point
  ErrorManager errors;
  std::memset(&errors, 0, sizeof errors);
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.emit_message = IgnoreMessage;
  errors.pub.output_message = IgnoreOutput;

  // The block of the last frame is used again; a first frame gets room for
  // a typical picture at the qualities in use, so it rarely grows.
  if (block_ == nullptr) {
    const std::size_t capacity = std::max<std::size_t>(16384, frame.Pixels().size() / 8);
    block_ = static_cast<unsigned char*>(std::malloc(capacity));
    if (block_ == nullptr) throw std::bad_alloc();
    capacity_ = capacity;
  }
  MemoryDestination dest;
  std::memset(&dest, 0, sizeof dest);
  dest.data = block_;
  dest.capacity = capacity_;
  dest.pub.init_destination = InitDestination;
  dest.pub.empty_output_buffer = EmptyOutputBuffer;
  dest.pub.term_destination = TermDestination;

  const int failure = Compress(&info, &errors, &dest, &frame, quality, gate);
  const std::size_t length = dest.capacity - dest.pub.free_in_buffer;
  jpeg_destroy_compress(&info);
  // The library may have grown the block, also on the way to an error.
  block_ = dest.data;
  capacity_ = dest.capacity;

  if (failure == kAbandoned) throw JpegAbandoned();
  if (failure != 0) throw JpegError(failure);
  return std::vector<unsigned char>(block_, block_ + length);
}

std::vector<unsigned char> EncodeJpeg(const Bitmap& frame, int quality) {
  return JpegEncoder().Encode(frame, quality);
}

std::vector<unsigned char> EncodeJpegAsRowsArrive(const Bitmap& frame, int quality, RowGate& gate) {
  return JpegEncoder().Encode(frame, quality, &gate);
}

}  // namespace kestrava
