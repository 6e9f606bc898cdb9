// EncodeJpeg checked by decoding its output again with libjpeg: the stream's
// structure (baseline, sampling, tables, JFIF header) and the pixels.

#include "capture/jpeg_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace kestrava {
namespace {

// ITU T.81 Annex K, tables K.1 and K.2, in natural (row by row) order.
constexpr std::array<int, 64> kLuminanceBase = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominanceBase = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// The IJG quality scaling: 5000/q below 50, 200-2q from 50 on, applied as a
// percentage with rounding and held to 1..255 for a baseline file.
std::array<int, 64> ScaledTable(const std::array<int, 64>& base, int quality) {
  quality = std::clamp(quality, 1, 100);
  const long scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::array<int, 64> table{};
  for (std::size_t i = 0; i < 64; ++i) {
    table[i] = static_cast<int>(std::clamp((base[i] * scale + 50) / 100, 1L, 255L));
  }
  return table;
}

struct DecodeErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void DecodeErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<DecodeErrors*>(info->err)->jump, 1);
}

struct Decoded {
  bool ok = false;
  int width = 0;
  int height = 0;
  int components = 0;
  bool progressive = false;
  J_COLOR_SPACE colourSpace = JCS_UNKNOWN;
  std::array<std::array<int, 2>, 3> sampling{};
  std::array<int, 64> luminance{};
  std::array<int, 64> chrominance{};
  bool jfif = false;
  int densityUnit = -1;
  int xDensity = 0;
  int yDensity = 0;
  Bitmap pixels;  // decoded back to blue, green, red
};

void ReadHeaderAndPixels(jpeg_decompress_struct* info, DecodeErrors* errors,
                         const std::vector<unsigned char>* bytes, Decoded* out) {
  if (setjmp(errors->jump) != 0) return;
  jpeg_create_decompress(info);
  jpeg_mem_src(info, bytes->data(), static_cast<unsigned long>(bytes->size()));
  jpeg_read_header(info, TRUE);
  out->width = static_cast<int>(info->image_width);
  out->height = static_cast<int>(info->image_height);
  out->components = info->num_components;
  out->progressive = info->progressive_mode != 0;
  out->colourSpace = info->jpeg_color_space;
  for (int c = 0; c < std::min(info->num_components, 3); ++c) {
    out->sampling[c] = {info->comp_info[c].h_samp_factor, info->comp_info[c].v_samp_factor};
  }
  for (int i = 0; i < 64; ++i) {
    out->luminance[i] = info->quant_tbl_ptrs[0] ? info->quant_tbl_ptrs[0]->quantval[i] : 0;
    out->chrominance[i] = info->quant_tbl_ptrs[1] ? info->quant_tbl_ptrs[1]->quantval[i] : 0;
  }
  out->jfif = info->saw_JFIF_marker != 0;
  out->densityUnit = info->density_unit;
  out->xDensity = info->X_density;
  out->yDensity = info->Y_density;

  info->out_color_space = JCS_EXT_BGRX;  // the library writes 255 as padding
  jpeg_start_decompress(info);
  out->pixels.Resize(out->width, out->height, Rgb{});
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = out->pixels.Row(static_cast<int>(info->output_scanline));
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  out->ok = true;
}

Decoded Decode(const std::vector<unsigned char>& bytes) {
  Decoded out;
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  DecodeErrors errors;
  std::memset(&errors, 0, sizeof errors);
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = DecodeErrorExit;
  ReadHeaderAndPixels(&info, &errors, &bytes, &out);
  jpeg_destroy_decompress(&info);
  return out;
}

// A frame of smooth gradients, continuous across block edges.
Bitmap TestFrame(int width, int height) {
  Bitmap frame(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      frame.SetPixel(
          x, y,
          Rgb{static_cast<std::uint8_t>(std::min(x * 3, 255)),
              static_cast<std::uint8_t>(std::min(y * 2, 255)), static_cast<std::uint8_t>(128)});
    }
  }
  return frame;
}

void Fill(Bitmap& frame, int left, int top, int size, Rgb colour) {
  for (int y = top; y < top + size; ++y) {
    for (int x = left; x < left + size; ++x) frame.SetPixel(x, y, colour);
  }
}

// Over the colour channels of every pixel.
double MeanAbsoluteError(const Bitmap& a, const Bitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      const Rgb p = a.Pixel(x, y);
      const Rgb q = b.Pixel(x, y);
      sum += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
    }
  }
  return sum / (3.0 * a.Width() * a.Height());
}

bool HasMarker(const std::vector<unsigned char>& bytes, unsigned char marker) {
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] == 0xFF && bytes[i + 1] == marker) return true;
  }
  return false;
}

class EncodeJpegQuality : public ::testing::TestWithParam<int> {};

TEST_P(EncodeJpegQuality, BaselineJfifWithStandardTablesScaledForTheQuality) {
  const int quality = GetParam();
  const std::vector<unsigned char> bytes = EncodeJpeg(TestFrame(64, 48), quality);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);  // SOI
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);  // EOI
  EXPECT_TRUE(HasMarker(bytes, 0xC0)) << "no baseline frame header (SOF0)";
  EXPECT_FALSE(HasMarker(bytes, 0xC2)) << "progressive frame header (SOF2)";

  const Decoded decoded = Decode(bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, 64);
  EXPECT_EQ(decoded.height, 48);
  EXPECT_EQ(decoded.components, 3);
  EXPECT_FALSE(decoded.progressive);
  EXPECT_EQ(decoded.colourSpace, JCS_YCbCr);
  EXPECT_EQ(decoded.sampling[0], (std::array<int, 2>{2, 2}));
  EXPECT_EQ(decoded.sampling[1], (std::array<int, 2>{1, 1}));
  EXPECT_EQ(decoded.sampling[2], (std::array<int, 2>{1, 1}));
  EXPECT_EQ(decoded.luminance, ScaledTable(kLuminanceBase, quality));
  EXPECT_EQ(decoded.chrominance, ScaledTable(kChrominanceBase, quality));
  EXPECT_TRUE(decoded.jfif);
  EXPECT_EQ(decoded.densityUnit, 0);
  EXPECT_EQ(decoded.xDensity, 1);
  EXPECT_EQ(decoded.yDensity, 1);
}

// The slider's range and its default, and qualities where baseline forcing
// and the two halves of the scaling formula matter.
INSTANTIATE_TEST_SUITE_P(Qualities, EncodeJpegQuality, ::testing::Values(1, 25, 30, 49, 50, 75));

struct SizeCase {
  int width;
  int height;
};

class EncodeJpegSize : public ::testing::TestWithParam<SizeCase> {};

// Sizes that are not multiples of the 16x16 block leave partial blocks at
// the right and bottom edges, which the encoder has to pad.
TEST_P(EncodeJpegSize, DecodesToPixelsCloseToTheFrame) {
  const auto [width, height] = GetParam();
  const Bitmap frame = TestFrame(width, height);
  const Decoded decoded = Decode(EncodeJpeg(frame, 75));
  ASSERT_TRUE(decoded.ok);
  ASSERT_EQ(decoded.width, width);
  ASSERT_EQ(decoded.height, height);
  EXPECT_LT(MeanAbsoluteError(frame, decoded.pixels), 6.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, EncodeJpegSize,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{17, 9}, SizeCase{640, 506},
                                           SizeCase{3, 200}));

TEST(EncodeJpeg, ReadsTheFrameAsBlueGreenRed) {
  Bitmap frame(48, 16, Rgb{128, 128, 128});
  Fill(frame, 0, 0, 16, Rgb{255, 0, 0});
  Fill(frame, 16, 0, 16, Rgb{0, 255, 0});
  Fill(frame, 32, 0, 16, Rgb{0, 0, 255});
  const Decoded decoded = Decode(EncodeJpeg(frame, 75));
  ASSERT_TRUE(decoded.ok);
  const Rgb red = decoded.pixels.Pixel(8, 8);
  const Rgb green = decoded.pixels.Pixel(24, 8);
  const Rgb blue = decoded.pixels.Pixel(40, 8);
  EXPECT_GT(red.red, 200);
  EXPECT_LT(red.blue, 60);
  EXPECT_GT(green.green, 200);
  EXPECT_LT(green.red, 60);
  EXPECT_GT(blue.blue, 200);
  EXPECT_LT(blue.red, 60);
}

TEST(EncodeJpeg, ZeroWidthOrHeightGivesNoBytes) {
  EXPECT_TRUE(EncodeJpeg(Bitmap(0, 10), 30).empty());
  EXPECT_TRUE(EncodeJpeg(Bitmap(10, 0), 30).empty());
  EXPECT_TRUE(EncodeJpeg(Bitmap(), 30).empty());
}

TEST(EncodeJpeg, LibraryErrorBecomesJpegErrorWithTheMessageCode) {
  // Wider than the format allows: libjpeg refuses it in jpeg_start_compress.
  const Bitmap tooWide(JPEG_MAX_DIMENSION + 1, 1);
  try {
    EncodeJpeg(tooWide, 30);
    FAIL() << "no error for a frame wider than JPEG allows";
  } catch (const JpegError& error) {
    EXPECT_EQ(error.MessageCode(), JERR_IMAGE_TOO_BIG);
    EXPECT_EQ(std::string(error.what()), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
  }
  // The failed compressor was torn down; the next frame encodes normally.
  EXPECT_TRUE(Decode(EncodeJpeg(TestFrame(16, 16), 30)).ok);
}

// libjpeg's own memory destination with the same settings, fed packed red,
// green, blue rows: an oracle for the bytes EncodeJpeg collects.
std::vector<unsigned char> ReferenceEncode(const Bitmap& frame, int quality) {
  const std::size_t rowBytes = static_cast<std::size_t>(frame.Width()) * 3;
  std::vector<unsigned char> rgb(rowBytes * static_cast<std::size_t>(frame.Height()));
  for (int y = 0; y < frame.Height(); ++y) {
    for (int x = 0; x < frame.Width(); ++x) {
      const Rgb pixel = frame.Pixel(x, y);
      unsigned char* out = rgb.data() + rowBytes * static_cast<std::size_t>(y) + 3 * x;
      out[0] = pixel.red;
      out[1] = pixel.green;
      out[2] = pixel.blue;
    }
  }
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);  // the frames here raise no errors
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(frame.Width());
  info.image_height = static_cast<JDIMENSION>(frame.Height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rgb.data() + rowBytes * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<unsigned char> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return bytes;
}

TEST(EncodeJpeg, BytesEqualLibjpegsOwnMemoryDestination) {
  // Noise at top quality compresses to several times the first block
  // EncodeJpeg allocates, so the block has to grow, keeping every byte.
  Bitmap noise(256, 256);
  std::uint32_t state = 12345;
  for (auto& byte : noise.Pixels()) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  const std::vector<unsigned char> bytes = EncodeJpeg(noise, 100);
  EXPECT_GT(bytes.size(), static_cast<std::size_t>(noise.Width() * noise.Height()) * 3 / 4);
  EXPECT_TRUE(bytes == ReferenceEncode(noise, 100));

  const Bitmap smooth = TestFrame(640, 506);
  EXPECT_TRUE(EncodeJpeg(smooth, 30) == ReferenceEncode(smooth, 30));
}

// ---------------------------------------------------------------------------
// Encoding while another thread still fills the frame.

// A frame with detail in every block, so a row encoded too early (before its
// producer wrote it) changes the bytes.
Bitmap Patterned(int width, int height) {
  Bitmap frame(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      frame.SetPixel(x, y,
                     Rgb{static_cast<std::uint8_t>((x * 37 + y * 11) % 256),
                         static_cast<std::uint8_t>((x * y + 5) % 256),
                         static_cast<std::uint8_t>(((x ^ y) * 29) % 256)});
    }
  }
  return frame;
}

struct ArrivalCase {
  int width;
  int height;
  int bandRows;  // rows the producer finishes at a time
};

class EncodeAsRowsArrive : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(EncodeAsRowsArrive, BytesEqualTheWholeFramesEncoding) {
  const ArrivalCase& param = GetParam();
  const Bitmap finished = Patterned(param.width, param.height);
  // The producer copies the rows in from a finished frame band by band; the
  // frame starts out grey, which would show in the bytes of any row the
  // encoder took too early.
  Bitmap filling(param.width, param.height, Rgb{128, 128, 128});
  RowGate gate;
  std::thread producer([&] {
    for (int top = 0; top < param.height; top += param.bandRows) {
      const int end = std::min(param.height, top + param.bandRows);
      std::memcpy(filling.Row(top), finished.Row(top),
                  finished.Stride() * static_cast<std::size_t>(end - top));
      gate.Publish(end);
      std::this_thread::yield();
    }
  });
  std::vector<unsigned char> bytes;
  try {
    bytes = EncodeJpegAsRowsArrive(filling, 30, gate);
  } catch (...) {
    gate.Cancel();
    producer.join();
    throw;
  }
  producer.join();
  EXPECT_EQ(bytes, EncodeJpeg(finished, 30));
}

INSTANTIATE_TEST_SUITE_P(Sizes, EncodeAsRowsArrive,
                         ::testing::Values(ArrivalCase{1, 1, 1}, ArrivalCase{17, 5, 2},
                                           ArrivalCase{33, 47, 7}, ArrivalCase{641, 23, 1},
                                           ArrivalCase{96, 130, 32}, ArrivalCase{5, 200, 200}));

TEST(EncodeAsRowsArriveEnds, CancelledGateStopsTheEncoderWithoutTheRestOfTheRows) {
  const Bitmap frame = Patterned(40, 64);
  RowGate gate;
  gate.Publish(20);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Cancel();
  });
  EXPECT_THROW(EncodeJpegAsRowsArrive(frame, 30, gate), JpegAbandoned);
  canceller.join();
  // Once cancelled, it stays so: a later wait ends at once.
  EXPECT_EQ(gate.Wait(64), -1);
}

TEST(EncodeAsRowsArriveEnds, LibraryErrorKeepsItsMessageCode) {
  // Wider than a JPEG may be; the library refuses it before any row.
  const Bitmap frame(65501, 2);
  RowGate gate;
  int plainCode = 0;
  try {
    EncodeJpeg(frame, 30);
  } catch (const JpegError& error) {
    plainCode = error.MessageCode();
  }
  ASSERT_NE(plainCode, 0);
  try {
    EncodeJpegAsRowsArrive(frame, 30, gate);
    ADD_FAILURE() << "no error";
  } catch (const JpegError& error) {
    EXPECT_EQ(error.MessageCode(), plainCode);
    EXPECT_EQ(std::string(error.what()), "JPEG error #" + std::to_string(plainCode));
  }
}

TEST(EncodeAsRowsArriveEnds, EmptyFrameNeedsNoRows) {
  RowGate gate;  // never published
  EXPECT_TRUE(EncodeJpegAsRowsArrive(Bitmap(0, 5), 30, gate).empty());
}

}  // namespace
}  // namespace kestrava
