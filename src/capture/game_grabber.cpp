#include "capture/game_grabber.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>

#include "capture/brightness.h"
#include "capture/capture_file.h"
#include "capture/frame_limits.h"
#include "capture/jpeg_encoder.h"

namespace kestrava {
namespace {

// Titles and class names take part in the comparison cut to this many
// bytes, as the window system's 256-byte buffers held them.
constexpr std::size_t kNameBytes = 255;

// Rows adjusted and handed to the encoder at a time: small enough that the
// rows are still in the cache when the encoder reads them, large enough
// that the hand-over costs nothing.
constexpr int kBandRows = 32;

std::string Cut(std::string text) {
  if (text.size() > kNameBytes) text.resize(kNameBytes);
  return text;
}

}  // namespace

GameGrabber::GameGrabber(WindowSystem& windows, TimeSource now)
    : windows_(windows), now_(std::move(now)) {}

GrabResult GameGrabber::GrabGameFrame(const GrabRequest& request, GrabFrames& frames,
                                      GrabProgress& progress) {
  GrabResult result;
  const std::optional<Rect> area = FindClientArea(request.gameIdentifier, frames);
  if (!area) return result;
  progress.CopyStarting();
  result.jpeg = CopyAndEncode(request, frames, *area, progress);
  result.inFront = true;

  progress.PictureEncoded(CurrentShownFrame(frames));
  if (request.saveCaptureFile) {
    result.captureFile = SaveCaptureFile(request.captureFolder, CaptureStamp(now_()), result.jpeg);
  }
  return result;
}

std::optional<Rect> GameGrabber::FindClientArea(const std::string& identifier, GrabFrames& frames) {
  // The foreground window is read once; it may change at any moment after.
  const WindowId foreground = windows_.ForegroundWindow();
  std::string title;
  std::string className;
  if (foreground != 0) {
    WindowNames names = windows_.Names(foreground);
    title = Cut(std::move(names.title));
    className = Cut(std::move(names.className));
  }
  if (className != identifier && title != identifier) return std::nullopt;

  // The window grabbed is the first of the foreground window's class from
  // the top, which need not be the foreground window itself.
  const WindowId capture = windows_.FindWindowByClass(className);
  const std::optional<Rect> client =
      capture != 0 ? windows_.ClientRect(capture) : std::optional<Rect>();
  const std::int64_t width = client ? std::int64_t{client->right} - client->left : 0;
  const std::int64_t height = client ? std::int64_t{client->bottom} - client->top : 0;
  const std::int64_t frameBottom =
      client ? std::int64_t{client->bottom} + kTopBand + kBottomBand : 0;
  // A window that vanished between the reads, cannot be asked for its
  // client area or has none gives no picture: the game counts as away.
  if (width <= 0 || height <= 0) return std::nullopt;
  // A window of any size can be reported; a frame too large to encode or to
  // hold is refused before anything is allocated or touched for it.
  CheckFrameSize(width, height + kTopBand + kBottomBand);
  if (frameBottom > INT32_MAX) return std::nullopt;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);

  if (!frames.grab) frames.grab.emplace();
  // The window system may write the screen into the frame's memory itself.
  if (!frames.grab->HasAllocator()) frames.grab->SetAllocator(windows_.FrameAllocator());
  // From here on the grab's pixels change: pictures named before are gone.
  ++frames.grabNumber;
  frames.grab->Resize(w, h + kTopBand + kBottomBand, frames.fill);
  frames.fill = Rgb{0, 0, 0};

  // The copy starts at row 12 and is clipped at the bottom, so it brings the
  // client rows and the 14 screen rows right below the client area.
  return Rect{client->left, client->top, client->right, static_cast<std::int32_t>(frameBottom)};
}

std::vector<unsigned char> GameGrabber::CopyAndEncode(const GrabRequest& request,
                                                      GrabFrames& frames, const Rect& area,
                                                      GrabProgress& progress) {
  Bitmap& grab = *frames.grab;
  const int height = grab.Height();
  const int brightness = request.brightness;
  const std::string& caption = request.captionText;
  if (!frames.show) frames.show.emplace();
  Bitmap& show = *frames.show;
  // At brightness 0 the shown frame is an exact copy of the grabbed one, so
  // the grabbed one is encoded and shown as it is.
  const bool adjust = brightness != 0;
  if (adjust) show.Resize(grab.Width(), height, Rgb{0, 0, 0});
  const Bitmap& shown = adjust ? show : grab;

  // The encoder takes the final rows as they come, on its own thread; the
  // rows arrive in order: copied, captioned, adjusted.
  RowGate gate;
  const bool threaded = encoder_.Begin(shown, request.quality, gate);
  // Whatever ends the grab early, the encoder is told to stop waiting for
  // rows and is waited for: it must not read the frames after the grab.
  struct Abandon {
    EncoderThread& encoder;
    RowGate& gate;
    bool pending;
    ~Abandon() {
      if (!pending) return;
      gate.Cancel();
      try {
        encoder.Finish();
      } catch (...) {
        // The frame was given up; its error means nothing.
      }
    }
  } abandon{encoder_, gate, threaded};

  // Each caption goes in once the rows under its cell are copied; no row
  // under a cell is adjusted or encoded before the cell is there.
  const int topCellEnd = std::min(height, kCaptionLineHeight);
  const int bottomCell = height - kBottomBand;
  bool topStamped = false;
  bool bottomStamped = false;
  int adjusted = 0;
  auto advance = [&](int finalRows) {
    finalRows = std::min(finalRows, height);
    if (!topStamped) {
      if (finalRows < topCellEnd) return;
      caption_.Stamp(caption, grab, 0, 0);
      topStamped = true;
    }
    int limit = finalRows;
    if (!bottomStamped) {
      if (finalRows < height) {
        limit = std::min(limit, bottomCell);
      } else {
        caption_.Stamp(caption, grab, 0, bottomCell);
        bottomStamped = true;
      }
    }
    if (!adjust) {
      if (limit > adjusted) gate.Publish(limit);
      adjusted = std::max(adjusted, limit);
      return;
    }
    while (adjusted < limit) {
      const int end = std::min(limit, adjusted + kBandRows);
      ApplyBrightnessRows(grab, show, brightness, adjusted, end);
      gate.Publish(end);
      adjusted = end;
    }
  };

  if (!windows_.CopyScreenInBands(area, grab, 0, kTopBand, advance)) {
    throw std::runtime_error("The screen cannot be read");
  }
  advance(height);
  std::vector<unsigned char> jpeg;
  std::exception_ptr encodeError;
  try {
    abandon.pending = false;
    jpeg = threaded ? encoder_.Finish() : EncodeJpeg(shown, request.quality);
  } catch (...) {
    encodeError = std::current_exception();
  }

  // The frame is adjusted: it is the shown frame now, as the slider would
  // have made it, whether or not the encoding succeeded.
  frames.showBrightness = brightness;
  if (!adjust) show = Bitmap();
  progress.FrameAdjusted();

  // An encoding error ends the grab here, before the preview is touched.
  if (encodeError) std::rethrow_exception(encodeError);
  return jpeg;
}

void GameGrabber::ApplyBrightness(GrabFrames& frames, int brightness) {
  if (!frames.grab) frames.grab.emplace();
  if (!frames.show) frames.show.emplace();
  frames.showBrightness = brightness;
  if (brightness == 0) {
    // The shown frame is the grabbed one; the adjusted copy is not kept.
    *frames.show = Bitmap();
    return;
  }
  ApplyBrightnessOffset(*frames.grab, *frames.show, brightness);
}

}  // namespace kestrava
