// The grab of a tick as the window shows it: the cycle chooses the game,
// the grabber looks for it, and the cycle turns what the grabber reports
// into status texts, the preview, the brightness slider and the stream.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/cycle.h"
#include "text/locale_text.h"
#include "text/text_file.h"

namespace kestrava {

namespace {

// The trace of the grabs: a time line when a grab begins and one when its
// copy begins. Relative, so it lands in the current directory of the moment.
constexpr const char* kGrabTraceFile = "jpeg.txt";

void TraceGrab(const Clock& clock) {
  text::AppendTextLine(text::LongTimeText(clock.Now()), kGrabTraceFile);
}

// The window's side of a running grab.
class ShownGrab : public GrabProgress {
 public:
  ShownGrab(FormState& form, View& view, const Clock& clock, bool savingCaptureFile)
      : form_(form), view_(view), clock_(clock), savingCaptureFile_(savingCaptureFile) {}

  void CopyStarting() override {
    // Shown before the slow part, so the window says what it waits for.
    form_.SetStatus("Grabbing Pic");
    TraceGrab(clock_);
  }

  void FrameAdjusted() override {
    // The slider has a frame to work on from now on, even if the encoding
    // then fails.
    form_.brightnessEnabled = true;
    form_.brightnessHint = std::to_string(form_.brightness);
  }

  void PictureEncoded(const ShownFrame& picture) override {
    form_.preview = picture;
    view_.PreviewChanged();
    form_.SetStatus("Saving JPEG");
    if (savingCaptureFile_) form_.SetStatus("Saving JPEG");
  }

 private:
  FormState& form_;
  View& view_;
  const Clock& clock_;
  bool savingCaptureFile_;
};

}  // namespace

std::string ChooseGameIdentifier(const FormState& form) {
  const auto count = static_cast<std::int64_t>(form.gameItems.size());
  const std::int64_t index = form.gameIndex;
  if (index == count - 1) return std::string();
  if (index < 0 || index >= static_cast<std::int64_t>(form.gameIds.size())) {
    throw std::runtime_error("List index out of bounds (" + std::to_string(index) + ")");
  }
  return form.gameIds[static_cast<std::size_t>(index)];
}

void BroadcastCycle::GrabGame() {
  // Every grab leaves its first trace line, also one that then finds no
  // game to look for.
  TraceGrab(ports_.clock);
  GrabRequest request;
  request.gameIdentifier = ChooseGameIdentifier(form_);
  request.quality = form_.quality;
  request.brightness = form_.brightness;
  request.captionText = form_.captionText;
  request.captureFolder = form_.startDir;
  request.saveCaptureFile = form_.captureMode;

  ShownGrab shown(form_, ports_.view, ports_.clock, request.saveCaptureFile);
  const GrabResult result = ports_.grabber.GrabGameFrame(request, form_.frames, shown);
  form_.inGame = result.inFront;
  if (!result.inFront) return;
  form_.awayVisible = false;
  // The tick makes a new, empty stream just before the grab; the bytes go
  // at its end, where its position is.
  if (!form_.captureStream) form_.captureStream = std::make_shared<std::vector<unsigned char>>();
  form_.captureStream->insert(form_.captureStream->end(), result.jpeg.begin(), result.jpeg.end());
  if (!result.captureFile.empty()) form_.SetStatus("Waiting for next capture in 30 secs");
}

}  // namespace kestrava
