#pragma once

// The grab of one tick: is the chosen game's window in front, and if so its
// client area with the caption bands, the brightness, the JPEG, the preview
// and the capture file.

#include <string>

#include "app/ports.h"
#include "capture/caption_stamp.h"
#include "capture/window_system.h"

namespace kestrava {

struct FormState;

// Rows above and below the client area in GrabBitmap.
inline constexpr int kTopBand = 12;
inline constexpr int kBottomBand = 14;

// The game identifier the selector stands for: entry glIndex of gameIds, or
// the empty text when the last item ("Add/Remove games") is chosen. Throws
// std::runtime_error "List index out of bounds (%d)" for an index that is
// not an entry of gameIds, such as -1 when nothing is selected.
std::string ChooseGameIdentifier(const FormState& form);

// The brightness slider's change handler: the hint shows the position, and
// an enabled slider recomputes ShowBitmap through `grabber`.
void TrackBarChange(FormState& form, Grabber& grabber);

class GameGrabber : public Grabber {
 public:
  GameGrabber(WindowSystem& windows, Clock& clock);

  void GrabGameFrame(FormState& form) override;
  void ApplyBrightness(FormState& form) override;

  // "jpeg.txt", relative, so it lands in the current directory of the
  // moment.
  static constexpr const char* kTraceFile = "jpeg.txt";

 private:
  // Decides InGame and copies the client area into GrabBitmap; false when
  // the game is not in front (or its window cannot be grabbed after all).
  bool GrabClientArea(FormState& form);
  // Caption, brightness, JPEG, preview, stream and file.
  void ComposeAndEncode(FormState& form);
  void Trace();

  WindowSystem& windows_;
  Clock& clock_;
  CaptionStamp caption_;
};

}  // namespace kestrava
