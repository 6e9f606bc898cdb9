#pragma once

// JPEG compression of a frame with libjpeg, as the service and the capture
// files expect it: baseline JFIF, 2x2 luma sampling, standard tables scaled
// for the quality.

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

}  // namespace kestrava
