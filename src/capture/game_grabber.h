#pragma once

// The grab of one tick: is the chosen game's window in front, and if so its
// client area with the caption bands, the brightness, the JPEG, the preview
// and the capture file.

#include <string>

#include "app/ports.h"
#include "capture/bitmap.h"
#include "capture/caption_stamp.h"
#include "capture/window_system.h"

namespace kestrava {

struct FormState;

// Rows above and below the client area in GrabBitmap.
inline constexpr int kTopBand = 12;
inline constexpr int kBottomBand = 14;

// The game identifier the selector stands for: entry gameIndex of gameIds, or
// the empty text when the last item ("Add/Remove games") is chosen. Throws
// std::runtime_error "List index out of bounds (%d)" for an index that is
// not an entry of gameIds, such as -1 when nothing is selected.
std::string ChooseGameIdentifier(const FormState& form);

// The brightness slider's change handler: the hint shows the position, and
// an enabled slider recomputes ShowBitmap through `grabber`.
void OnBrightnessChanged(FormState& form, Grabber& grabber);

class GameGrabber : public Grabber {
 public:
  GameGrabber(WindowSystem& windows, Clock& clock);

  void GrabGameFrame(FormState& form) override;
  void ApplyBrightness(FormState& form) override;

  // "jpeg.txt", relative, so it lands in the current directory of the
  // moment.
  static constexpr const char* kTraceFile = "jpeg.txt";

 private:
  // Decides InGame and sizes GrabBitmap for the client area; false when the
  // game is not in front (or its window cannot be grabbed after all). The
  // area to copy lands in `area`.
  bool FindClientArea(FormState& form, Rect& area);
  // Copies the area, stamps the caption, adjusts the brightness and encodes,
  // band by band, with the encoder on a second thread. Returns the JPEG.
  std::vector<unsigned char> CopyAndEncode(FormState& form, const Rect& area);
  // Preview, stream and file.
  void Publish(FormState& form, const std::vector<unsigned char>& jpeg);
  void Trace();

  WindowSystem& windows_;
  Clock& clock_;
  CaptionStamp caption_;
  // Double buffers: the frame of a grab is adjusted into showSpare_ and the
  // preview's copy made in previewSpare_; each is swapped in once the grab
  // has come far enough, and the old picture becomes the next spare.
  Bitmap showSpare_;
  Bitmap previewSpare_;
};

}  // namespace kestrava
