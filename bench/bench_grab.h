#pragma once

// What the capture benchmarks share around a grab: the frame sizes they
// name, a grab's listener that shows nothing, and the floor every grab is
// measured against, a plain libjpeg encode.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "capture/bitmap.h"
#include "capture/grabber.h"

namespace kestrava::bench {

struct Size {
  int width;
  int height;
  std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// Hears a grab as the program's cycle does, without a window to show it in.
class QuietProgress : public GrabProgress {
 public:
  void CopyStarting() override {}
  void FrameAdjusted() override {}
  void PictureEncoded(const ShownFrame&) override {}
};

// A frame's pixels as packed 3-byte blue-green-red rows: what an image file
// of the frame would give a plain encoder to read.
struct PackedBgrFrame {
  std::vector<std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

PackedBgrFrame PackedBgr(const Bitmap& frame);

// The plain floor: libjpeg-turbo with its own memory destination, reading
// packed BGR rows itself, the same settings as EncodeJpeg and nothing else
// around it. Returns the JPEG's size.
std::size_t PlainEncode(const PackedBgrFrame& frame, int quality);

}  // namespace kestrava::bench
