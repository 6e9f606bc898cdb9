#pragma once

// The capture caption as it is stamped into the bands of every frame: yellow
// letters on an opaque black cell one line high and as wide as the text.

#include <string>
#include <vector>

#include "capture/bitmap.h"

namespace kestrava {

inline constexpr int kCaptionLineHeight = 13;
inline constexpr int kCaptionFontPixels = 11;
inline constexpr Rgb kCaptionTextColour{255, 255, 0};
inline constexpr Rgb kCaptionBackground{0, 0, 0};

// Renders the caption once and copies the finished cell into each frame: the
// text is the same on every frame, and a copy of 13 rows costs far less than
// laying out 345 characters again.
//
// Rendering uses Qt's font machinery, so a QGuiApplication must exist (the
// program has its QApplication; headless users can run Qt's "offscreen"
// platform). Without one, Stamp throws std::runtime_error.
class CaptionStamp {
 public:
  // Draws `text` (UTF-8) with its cell's top-left corner at (x, y) of
  // `target`. The cell is cut at the target's edges; nothing else of the
  // target is touched.
  void Stamp(const std::string& text, Bitmap& target, int x, int y);

  // The cell of `text`: kCaptionLineHeight rows, as wide as the text.
  const Bitmap& Cell(const std::string& text);

 private:
  std::string text_;
  bool rendered_ = false;
  Bitmap cell_;
};

// Renders one caption cell; see CaptionStamp.
Bitmap RenderCaptionCell(const std::string& text);

}  // namespace kestrava
