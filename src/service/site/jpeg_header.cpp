#include "service/site/jpeg_header.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace kestrava::service {
namespace {

// libjpeg ends on errors by calling error_exit, which must not return; it
// jumps back to ReadJpegSize instead of exiting the process. Nothing with a
// destructor lives between the setjmp and the jump.
struct JumpingErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

void JumpBack(j_common_ptr info) {
  auto* errors = reinterpret_cast<JumpingErrorManager*>(info->err);
  std::longjmp(errors->back, 1);
}

// Warnings and traces would go to stderr; corrupt uploads are expected input.
void Silence(j_common_ptr, int) {}
void SilenceOutput(j_common_ptr) {}

}  // namespace

std::optional<JpegSize> ReadJpegSize(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  jpeg_decompress_struct info{};
  JumpingErrorManager errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = Silence;
  errors.manager.output_message = SilenceOutput;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  const int status = jpeg_read_header(&info, TRUE);
  const JpegSize size{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  jpeg_destroy_decompress(&info);
  if (status != JPEG_HEADER_OK || size.width <= 0 || size.height <= 0) return std::nullopt;
  return size;
}

}  // namespace kestrava::service
