#include "capture/game_grabber.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "app/form_state.h"
#include "capture/brightness.h"
#include "capture/capture_file.h"
#include "capture/jpeg_encoder.h"
#include "text/locale_text.h"
#include "text/text_file.h"

namespace kestrava {
namespace {

// Titles and class names take part in the comparison cut to this many
// bytes, as the window system's 256-byte buffers held them.
constexpr std::size_t kNameBytes = 255;

std::string Cut(std::string text) {
  if (text.size() > kNameBytes) text.resize(kNameBytes);
  return text;
}

}  // namespace

std::string ChooseGameIdentifier(const FormState& form) {
  const auto count = static_cast<std::int64_t>(form.glItems.size());
  const std::int64_t index = form.glIndex;
  if (index == count - 1) return std::string();
  if (index < 0 || index >= static_cast<std::int64_t>(form.gameIds.size())) {
    throw std::runtime_error("List index out of bounds (" + std::to_string(index) + ")");
  }
  return form.gameIds[static_cast<std::size_t>(index)];
}

void TrackBarChange(FormState& form, Grabber& grabber) {
  form.trackBarHint = std::to_string(form.brightness);
  if (form.brightnessEnabled) grabber.ApplyBrightness(form);
}

GameGrabber::GameGrabber(WindowSystem& windows, Clock& clock) : windows_(windows), clock_(clock) {}

void GameGrabber::Trace() {
  text::AppendTextLine(text::LongTimeText(clock_.Now()), kTraceFile);
}

void GameGrabber::GrabGameFrame(FormState& form) {
  if (GrabClientArea(form)) ComposeAndEncode(form);
}

bool GameGrabber::GrabClientArea(FormState& form) {
  Trace();
  const std::string identifier = ChooseGameIdentifier(form);

  // The foreground window is read once; it may change at any moment after.
  const WindowId foreground = windows_.ForegroundWindow();
  std::string title;
  std::string className;
  if (foreground != 0) {
    title = Cut(windows_.WindowTitle(foreground));
    className = Cut(windows_.ClassName(foreground));
  }

  form.inGame = className == identifier || title == identifier;
  if (!form.inGame) return false;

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
  if (width <= 0 || height <= 0 || width > INT32_MAX ||
      height > INT32_MAX - kTopBand - kBottomBand || frameBottom > INT32_MAX) {
    form.inGame = false;
    return false;
  }
  form.label1Visible = false;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);

  if (!form.grabBitmap) form.grabBitmap.emplace();
  Bitmap& grab = *form.grabBitmap;
  grab.Resize(w, h + kTopBand + kBottomBand, form.grabBrush);
  form.SetStatus("Grabbing Pic");
  form.grabBrush = Rgb{0, 0, 0};
  Trace();

  // The copy starts at row 12 and is clipped at the bottom, so it brings the
  // client rows and the 14 screen rows right below the client area.
  const Rect area{client->left, client->top, client->right, static_cast<std::int32_t>(frameBottom)};
  if (!windows_.CopyScreen(area, grab, 0, kTopBand)) {
    throw std::runtime_error("The screen cannot be read");
  }
  return true;
}

void GameGrabber::ComposeAndEncode(FormState& form) {
  Bitmap& grab = *form.grabBitmap;
  const int height = grab.Height();
  caption_.Stamp(form.captionText, grab, 0, height - kBottomBand);
  caption_.Stamp(form.captionText, grab, 0, 0);

  if (!form.showBitmap) form.showBitmap.emplace();
  form.showBitmap->Resize(grab.Width(), grab.Height(), Rgb{0, 0, 0});
  form.brightnessEnabled = true;
  TrackBarChange(form, *this);

  // An encoding error ends the grab here, before the preview, the status
  // line and the stream are touched.
  std::vector<unsigned char> jpeg = EncodeJpeg(*form.showBitmap, form.quality);

  form.preview = *form.showBitmap;  // its own copy: later brightness changes leave it
  if (form.view != nullptr) form.view->PreviewChanged();
  form.SetStatus("Saving JPEG");

  // The tick makes a new, empty stream just before the grab; the bytes go
  // at its end, where its position is.
  if (!form.captureStream) form.captureStream = std::make_shared<std::vector<unsigned char>>();
  form.captureStream->insert(form.captureStream->end(), jpeg.begin(), jpeg.end());

  if (form.captureMode) {
    form.SetStatus("Saving JPEG");
    SaveCaptureFile(form.startDir, CaptureStamp(clock_.Now()), jpeg);
    form.SetStatus("Waiting for next capture in 30 secs");
  }
}

void GameGrabber::ApplyBrightness(FormState& form) {
  if (!form.grabBitmap) form.grabBitmap.emplace();
  if (!form.showBitmap) form.showBitmap.emplace();
  ApplyBrightnessOffset(*form.grabBitmap, *form.showBitmap, form.brightness);
}

}  // namespace kestrava
