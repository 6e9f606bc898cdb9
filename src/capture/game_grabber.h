#pragma once

// The grab of one tick over a window system: is the chosen game's window in
// front, and if so its client area with the caption bands, the brightness,
// the JPEG, the preview's copy and the capture file.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/bitmap.h"
#include "capture/caption_stamp.h"
#include "capture/encoder_thread.h"
#include "capture/grabber.h"
#include "capture/window_system.h"

namespace kestrava {

// Rows above and below the client area in the grabbed frame.
inline constexpr int kTopBand = 12;
inline constexpr int kBottomBand = 14;

class GameGrabber : public Grabber {
 public:
  // Tells the moment a capture file is named after.
  using TimeSource = std::function<std::chrono::system_clock::time_point()>;

  GameGrabber(WindowSystem& windows, TimeSource now);

  GrabResult GrabGameFrame(const GrabRequest& request, GrabFrames& frames,
                           GrabProgress& progress) override;
  void ApplyBrightness(GrabFrames& frames, int brightness) override;

 private:
  // The area of the screen to copy when the game is in front and its window
  // can be grabbed; then frames.grab is sized for it. Throws
  // FrameTooLargeError, with the frames untouched, when the window is too
  // large for a frame.
  std::optional<Rect> FindClientArea(const std::string& identifier, GrabFrames& frames);
  // Copies the area, stamps the caption, adjusts the brightness and encodes,
  // band by band, with the encoder on a second thread. Returns the JPEG.
  std::vector<unsigned char> CopyAndEncode(const GrabRequest& request, GrabFrames& frames,
                                           const Rect& area, GrabProgress& progress);

  WindowSystem& windows_;
  TimeSource now_;
  CaptionStamp caption_;
  // Kept from grab to grab with its output block.
  EncoderThread encoder_;
};

}  // namespace kestrava
