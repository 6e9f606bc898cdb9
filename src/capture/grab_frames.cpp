/*
 * Picks the bitmap the preview shows: the grab itself at brightness 0, otherwise the adjusted
 * copy.
 */
#include "capture/grab_frames.h"

#include "capture/brightness.h"

namespace kestrava {
namespace {

const Bitmap& EmptyBitmap() {
  static const Bitmap empty;
  return empty;
}

}  // namespace

const Bitmap& GrabFrames::Shown() const {
  const std::optional<Bitmap>& shown = showBrightness == 0 ? grab : show;
  return shown ? *shown : EmptyBitmap();
}

ShownFrame CurrentShownFrame(const GrabFrames& frames) {
  const Bitmap& shown = frames.Shown();
  return ShownFrame{frames.grabNumber, frames.showBrightness, shown.Width(), shown.Height()};
}

const Bitmap* ShownPixels(const GrabFrames& frames, const ShownFrame& picture, Bitmap& scratch) {
  // A changed grab number or size means the pixels described by `picture` were overwritten, so
  // there is nothing to give.
  if (!frames.grab || frames.grabNumber != picture.grabNumber) return nullptr;
  const Bitmap& grab = *frames.grab;
  if (grab.Width() != picture.width || grab.Height() != picture.height) return nullptr;
  if (picture.brightness == 0) return &grab;
  if (frames.showBrightness == picture.brightness && frames.show &&
      frames.show->Width() == grab.Width() && frames.show->Height() == grab.Height()) {
    return &*frames.show;
  }
  // No kept copy matches this brightness, so one is made in the caller's scratch bitmap.
  ApplyBrightnessOffset(grab, scratch, picture.brightness);
  return &scratch;
}

}  // namespace kestrava
