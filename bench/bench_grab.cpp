/*
 * Builds the floor the capture benchmarks compare against. PackedBgr repacks a Bitmap into tight
 * 3-byte rows once, outside any timing. PlainEncode then runs libjpeg-turbo over those rows into
 * its own memory buffer and returns only the compressed size.
 */
#include "bench_grab.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>

#include <jpeglib.h>

namespace kestrava::bench {

PackedBgrFrame PackedBgr(const Bitmap& frame) {
  // Output rows carry no padding, width * 3 bytes each: a 640x480 frame packs into 921600 bytes.
  PackedBgrFrame packed{std::vector<std::uint8_t>(static_cast<std::size_t>(frame.Width()) * 3 *
                                                  static_cast<std::size_t>(frame.Height())),
                        frame.Width(), frame.Height()};
  std::uint8_t* out = packed.pixels.data();
  for (int y = 0; y < frame.Height(); ++y) {
    const std::uint8_t* in = frame.Row(y);
    // Only the first three bytes of each kBytesPerPixel-wide source pixel are kept, and in the
    // same order, which the encoder reads as blue, green, red.
    for (int x = 0; x < frame.Width(); ++x, in += kBytesPerPixel, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
  return packed;
}

std::size_t PlainEncode(const PackedBgrFrame& frame, int quality) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows buffer itself; size holds the byte count only once
  // jpeg_finish_compress has flushed the last data.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(frame.width);
  info.image_height = static_cast<JDIMENSION>(frame.height);
  info.input_components = 3;
  // JCS_EXT_BGR is a libjpeg-turbo extension that lets the packed rows go in without converting
  // them to RGB first.
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // next_scanline advances by one with each jpeg_write_scanlines call, so it indexes the next
    // packed row; the const_cast is there because libjpeg takes non-const rows.
    JSAMPROW row = const_cast<JSAMPROW>(
        frame.pixels.data() + static_cast<std::size_t>(frame.width) * 3 * info.next_scanline);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The JPEG bytes themselves are discarded, since the benchmark needs only the cost and the size.
  std::free(buffer);
  return size;
}

}  // namespace kestrava::bench
