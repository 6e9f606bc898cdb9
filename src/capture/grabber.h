#pragma once

// The grab of one tick as its caller sees it: what to look for and how to
// make the picture, the frames kept from grab to grab, what the caller hears
// while the grab runs, and what comes back. GameGrabber implements it over a
// window system; tests of the caller use fakes.

#include <optional>
#include <string>
#include <vector>

#include "capture/bitmap.h"
#include "capture/grab_frames.h"

namespace kestrava {

struct GrabRequest {
  // The game's window is the foreground window when its class name or its
  // title (each cut to 255 bytes) equals this exactly.
  std::string gameIdentifier;
  int quality = 30;    // JPEG quality
  int brightness = 0;  // added to every colour byte, -125..125
  // Stamped into the bands above and below the picture.
  std::string captionText;
  // A capture file goes to this folder when saveCaptureFile is set.
  std::string captureFolder;
  bool saveCaptureFile = false;
};

struct GrabResult {
  // The game's window was in front and gave a picture.
  bool inFront = false;
  // The picture, encoded; empty when not in front.
  std::vector<unsigned char> jpeg;
  // The capture file written, with its folder; empty when none was asked for.
  std::string captureFile;
};

// What the caller hears in the middle of a grab, at the moments it must act
// before the grab goes on or fails. Nothing is heard when the game is not in
// front.
class GrabProgress {
 public:
  virtual ~GrabProgress() = default;
  // The game is in front and the frame is sized for it; the slow part, the
  // copy and the encoding, begins.
  virtual void CopyStarting() = 0;
  // frames.Shown() is the new frame with the brightness applied. Comes also
  // when the encoding then fails; not when the copy failed.
  virtual void FrameAdjusted() = 0;
  // The picture is encoded; the capture file, when asked for, is written
  // next. `picture` names the shown frame for whoever shows it later: no
  // copy is made, ShownPixels reads it back until the next grab.
  virtual void PictureEncoded(const ShownFrame& picture) = 0;
};

class Grabber {
 public:
  virtual ~Grabber() = default;
  // Looks for the game, and when it is in front, grabs, stamps, adjusts and
  // encodes its picture and writes the capture file. Errors are thrown;
  // what `frames` and `progress` got before the error stays.
  virtual GrabResult GrabGameFrame(const GrabRequest& request, GrabFrames& frames,
                                   GrabProgress& progress) = 0;
  // Recomputes the shown frame from frames.grab with `brightness`, as the
  // slider does between grabs; creates missing bitmaps as empty ones.
  virtual void ApplyBrightness(GrabFrames& frames, int brightness) = 0;
};

}  // namespace kestrava
