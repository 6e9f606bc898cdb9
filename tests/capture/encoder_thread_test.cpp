// The encoder kept from grab to grab: its thread and its output block serve
// frame after frame, of any size and after any frame given up, and every
// picture comes out as a fresh encoder would make it.

#include "capture/encoder_thread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "capture/jpeg_encoder.h"

namespace kestrava {
namespace {

// Noise encodes large, so a frame can outgrow the block of a smaller one.
Bitmap Noise(int width, int height, std::uint32_t seed) {
  Bitmap frame(width, height);
  for (std::uint8_t& byte : frame.Pixels()) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return frame;
}

// Small, large (its JPEG outgrows the first block), small again, large.
const std::vector<Bitmap>& Frames() {
  static const std::vector<Bitmap> frames{Noise(40, 30, 1), Noise(400, 300, 2), Noise(17, 5, 3),
                                          Noise(401, 299, 4)};
  return frames;
}

TEST(JpegEncoderTest, FrameAfterFrameGivesWhatAFreshEncoderGives) {
  JpegEncoder encoder;
  for (int round = 0; round < 2; ++round) {
    for (const Bitmap& frame : Frames()) {
      EXPECT_EQ(encoder.Encode(frame, 30), EncodeJpeg(frame, 30)) << frame.Width();
    }
  }
}

TEST(EncoderThreadTest, EncodesFramesWhoseRowsArriveLater) {
  EncoderThread encoder;
  for (const Bitmap& frame : Frames()) {
    RowGate gate;
    ASSERT_TRUE(encoder.Begin(frame, 45, gate));
    // The rows come from another thread, a few at a time.
    std::thread filler([&] {
      for (int rows = 1; rows <= frame.Height(); rows += 7) gate.Publish(rows);
      gate.Publish(frame.Height());
    });
    const std::vector<unsigned char> bytes = encoder.Finish();
    filler.join();
    EXPECT_EQ(bytes, EncodeJpeg(frame, 45)) << frame.Width();
  }
}

TEST(EncoderThreadTest, AFrameGivenUpLeavesTheThreadReadyForTheNext) {
  EncoderThread encoder;
  const Bitmap& large = Frames()[1];
  RowGate abandoned;
  ASSERT_TRUE(encoder.Begin(large, 30, abandoned));
  abandoned.Publish(large.Height() / 2);
  abandoned.Cancel();
  EXPECT_THROW(encoder.Finish(), JpegAbandoned);

  const Bitmap& next = Frames()[3];
  RowGate gate;
  gate.Publish(next.Height());
  ASSERT_TRUE(encoder.Begin(next, 30, gate));
  EXPECT_EQ(encoder.Finish(), EncodeJpeg(next, 30));
}

TEST(EncoderThreadTest, ALibraryErrorReachesFinishAndTheNextFrameWorks) {
  EncoderThread encoder;
  // Wider than JPEG allows: the library refuses it.
  const Bitmap tooWide(65501, 1);
  RowGate refused;
  refused.Publish(1);
  ASSERT_TRUE(encoder.Begin(tooWide, 30, refused));
  EXPECT_THROW(encoder.Finish(), JpegError);

  const Bitmap& next = Frames()[0];
  RowGate gate;
  gate.Publish(next.Height());
  ASSERT_TRUE(encoder.Begin(next, 30, gate));
  EXPECT_EQ(encoder.Finish(), EncodeJpeg(next, 30));
}

}  // namespace
}  // namespace kestrava
