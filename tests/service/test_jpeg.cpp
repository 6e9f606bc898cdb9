/*
 * Encodes a synthetic RGB image into an in-memory JPEG with libjpeg at quality 75, writing one
 * scanline per call. jpeg_mem_dest makes libjpeg allocate the output buffer, which is copied into
 * a string and then freed.
 */
#include "test_jpeg.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace kestrava::service::test {

std::string MakeJpeg(int width, int height, std::uint8_t seed) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 75, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < width; ++x) {
      // Each channel wraps modulo 256 through the cast; for example, x = 70 with seed 0 gives 280,
      // which becomes 24.
      row[x * 3] = static_cast<unsigned char>(x * 4 + seed);
      row[x * 3 + 1] = static_cast<unsigned char>(y * 4 + seed * 3);
      row[x * 3 + 2] = static_cast<unsigned char>((x ^ y) + seed * 7);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  // The buffer from jpeg_mem_dest was allocated with malloc, so it is released with free.
  std::free(out);
  return jpeg;
}

}  // namespace kestrava::service::test
