#pragma once

// The brightness offset of the preview and of every sent picture.

#include "capture/bitmap.h"

namespace kestrava {

// Makes `target` the size of `source` and writes each byte of `source` plus
// `offset`, held to 0..255, into it. The same offset goes to blue, green and
// red, so colours shift towards white or black near the limits. An offset
// of 0 gives an exact copy.
void ApplyBrightnessOffset(const Bitmap& source, Bitmap& target, int offset);

// The same for rows firstRow to endRow - 1 only, of two distinct bitmaps of
// the same size, so a frame can be adjusted band by band while its rows are
// still hot in the cache.
void ApplyBrightnessRows(const Bitmap& source, Bitmap& target, int offset, int firstRow,
                         int endRow);

}  // namespace kestrava
