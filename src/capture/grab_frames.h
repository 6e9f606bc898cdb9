#pragma once

// The frames the grabs work on, kept by the caller from grab to grab, and
// the shown frame of a grab named without a copy of it.

#include <cstdint>
#include <optional>

#include "capture/bitmap.h"

namespace kestrava {

// A grab paints only what it copies and stamps, so the rest of a frame keeps
// what earlier grabs left, and the brightness slider recomputes the shown
// frame from `grab` between grabs. Missing bitmaps are created on demand.
struct GrabFrames {
  // The frame as grabbed: the client area between the caption bands.
  std::optional<Bitmap> grab;
  // `grab` with the brightness `showBrightness` applied: the picture that is
  // sent. At brightness 0 that is an exact copy of `grab`, so it is not
  // made: `show` is then left as it is (or emptied) and Shown() is `grab`.
  std::optional<Bitmap> show;
  int showBrightness = 0;
  // Counts the grabs that began to rewrite `grab`, so that a picture named
  // by a ShownFrame can tell whether its pixels are still here.
  std::uint64_t grabNumber = 0;
  // Paints the part a larger frame adds: white until the first grab that
  // finds the game, black from then on.
  Rgb fill{255, 255, 255};

  // The shown frame: `show`, or `grab` at brightness 0. Missing bitmaps
  // count as empty.
  const Bitmap& Shown() const;
};

// The shown frame of one grab, as the frames held it when the grab ended:
// its grab's pixels with its brightness. Kept instead of a copy by whoever
// must show that picture later (the preview), and read back with
// ShownPixels for as long as no later grab has rewritten `grab`.
struct ShownFrame {
  std::uint64_t grabNumber = 0;
  int brightness = 0;
  int width = 0;
  int height = 0;
};

// Names the frames' current shown frame.
ShownFrame CurrentShownFrame(const GrabFrames& frames);

// The pixels of `picture`: the frames' own bitmap when one of them holds
// them, otherwise made into `scratch` from `grab` (after the slider moved);
// nullptr when a later grab has begun to rewrite `grab` or the frames are
// gone.
const Bitmap* ShownPixels(const GrabFrames& frames, const ShownFrame& picture, Bitmap& scratch);

}  // namespace kestrava
