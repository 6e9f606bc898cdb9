#pragma once

// What the capture benchmarks share around a grab: the frame sizes they
// name, a grab's listener that shows nothing, and the floor every grab is
// measured against, a plain libjpeg encode.

#include <cstddef>
#include <string>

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

// The plain floor: libjpeg-turbo with its own memory destination, reading
// BGR itself, the same settings as EncodeJpeg and nothing else around it.
// Returns the JPEG's size.
std::size_t PlainEncode(const Bitmap& frame, int quality);

}  // namespace kestrava::bench
