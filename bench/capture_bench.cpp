// The capture pipeline per frame on a real X server: the grab, the caption,
// the brightness pass, the JPEG encoder and the whole GrabGameFrame, beside
// two floors for the same frame: a plain libjpeg encode and a memcpy.
//
// Run through scripts/run-bench, which starts a 3840x2160 Xvfb.

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench_grab.h"
#include "bench_table.h"
#include "bench_window.h"
#include "capture/brightness.h"
#include "capture/caption_stamp.h"
#include "capture/game_grabber.h"
#include "capture/jpeg_encoder.h"
#include "capture/x11/x11_window_system.h"

namespace kestrava::bench {
namespace {

// One stand-in game window of one size, focused, with a request and frames
// set up as the program's would be after start-up.
class Stage {
 public:
  // Members are built in declaration order: className_ first, because window_ uses it. The window
  // is up before grabber_ is built, and grabber_ gets a clock that reads the system time.
  Stage(WindowSystem& windows, const Size& size)
      : className_("KestravaBench" + size.Name()),
        window_(className_, ScenePicture(size.width, size.height)),
        grabber_(windows, [] { return std::chrono::system_clock::now(); }) {
    request_.gameIdentifier = className_;
    // Quality 30 is the same value passed to PlainEncode and EncodeJpeg below, so the encode steps
    // and their floor compare like with like.
    request_.quality = 30;
    request_.brightness = 50;
    // The program's caption: a 69-character piece five times over.
    const std::string piece =
        "Kestrava live game cam -- broadcasting this game to the web -- 2026  ";
    // Five copies of the 69-character piece make a 345-character caption for the caption step to
    // stamp.
    for (int i = 0; i < 5; ++i) request_.captionText += piece;
    // Both frames are created empty here; the first GrabGameFrame call sizes them.
    frames_.grab.emplace();
    frames_.show.emplace();
    // One grab sizes the bitmaps and gives the frame the floors work on.
    if (!GrabOnce()) throw std::runtime_error("the benchmark window is not in front");
    const auto rect = windows.ClientRect(windows.FindWindowByClass(className_));
    if (!rect) throw std::runtime_error("the benchmark window has no client area");
    // The screen area is the client rectangle with its bottom pushed down by kTopBand +
    // kBottomBand. The grab steps copy this area into a bitmap at row kTopBand.
    area_ = Rect{rect->left, rect->top, rect->right, rect->bottom + kTopBand + kBottomBand};
  }

  // True when the window was in front and gave its picture.
  bool GrabOnce() {
    // progress_ ignores every notification, so the grab runs the whole cycle without showing
    // anything.
    GrabResult result = grabber_.GrabGameFrame(request_, frames_, progress_);
    // The last encoded picture is kept in jpeg_ for as long as the Stage lives.
    jpeg_ = std::move(result.jpeg);
    return result.inFront;
  }

  const GrabRequest& Request() const { return request_; }
  const Bitmap& Grabbed() const { return *frames_.grab; }
  const Rect& Area() const { return area_; }
  const Bitmap& Frame() const { return frames_.Shown(); }

 private:
  std::string className_;
  BenchWindow window_;
  GameGrabber grabber_;
  GrabRequest request_;
  GrabFrames frames_;
  QuietProgress progress_;
  std::vector<unsigned char> jpeg_;
  Rect area_;
};

// Set in main before any benchmark runs, and read by StageFor and the benchmark bodies.
WindowSystem* g_windows = nullptr;
std::unique_ptr<Stage> g_stage;
std::string g_stageSize;

// Benchmarks run in registration order, size by size, so one window at a
// time is enough.
Stage& StageFor(const Size& size) {
  // A new size name means the benchmarks have moved on to the next size. The old stage is reset
  // first, so its window is destroyed before the next one is created.
  if (g_stageSize != size.Name()) {
    g_stage.reset();
    g_stage = std::make_unique<Stage>(*g_windows, size);
    g_stageSize = size.Name();
  }
  return *g_stage;
}

void SetBytes(benchmark::State& state, const Bitmap& frame) {
  // Bytes per iteration are the frame's pixel buffer size, so a 1920x1080 frame over 100
  // iterations reports 100 times that buffer.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(frame.Pixels().size()));
}

void RegisterSize(const Size& size) {
  const std::string prefix = size.Name() + "/";
  // step becomes the second half of each benchmark's name, which MedianCollector and PrintTables
  // look up as "<size>/<step>".
  auto add = [&](const std::string& step, auto body) {
    benchmark::RegisterBenchmark((prefix + step).c_str(),
                                 [size, body](benchmark::State& state) {
                                   Stage& stage = StageFor(size);
                                   body(state, stage);
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.3)
        ->Repetitions(7)
        ->ComputeStatistics("min",
                            [](const std::vector<double>& values) {
                              return *std::min_element(values.begin(), values.end());
                            })
        ->ReportAggregatesOnly(true);
  };

  add("memcpy", [](benchmark::State& state, Stage& stage) {
    const Bitmap& frame = stage.Frame();
    // The destination is allocated once outside the loop, so only the copy is timed; DoNotOptimize
    // and ClobberMemory keep the compiler from dropping the copy.
    std::vector<std::uint8_t> copy(frame.Pixels().size());
    for (auto _ : state) {
      std::memcpy(copy.data(), frame.Pixels().data(), copy.size());
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
    SetBytes(state, frame);
  });
  add("plain_encode", [](benchmark::State& state, Stage& stage) {
    const Bitmap& frame = stage.Frame();
    // Packing happens once before timing, so this floor measures the libjpeg encode alone.
    const PackedBgrFrame packed = PackedBgr(frame);
    for (auto _ : state) benchmark::DoNotOptimize(PlainEncode(packed, 30));
    SetBytes(state, frame);
  });
  add("detect", [](benchmark::State& state, Stage& stage) {
    // The window-system questions of a grab before the copy.
    const std::string& identifier = stage.Request().gameIdentifier;
    for (auto _ : state) {
      const WindowId foreground = g_windows->ForegroundWindow();
      // The same match a grab makes: the foreground window counts if either its class or its title
      // equals the identifier.
      const bool match = g_windows->ClassName(foreground) == identifier ||
                         g_windows->WindowTitle(foreground) == identifier;
      benchmark::DoNotOptimize(match);
      benchmark::DoNotOptimize(g_windows->ClientRect(g_windows->FindWindowByClass(identifier)));
    }
  });
  add("grab", [](benchmark::State& state, Stage& stage) {
    // The copy gives a target of the grabbed size, and CopyScreen writes the screen area into it
    // starting at row kTopBand.
    Bitmap target = stage.Grabbed();
    for (auto _ : state) {
      if (!g_windows->CopyScreen(stage.Area(), target, 0, kTopBand)) {
        // On failure the error is recorded and the loop is left, so the step reports an error
        // instead of a time.
        state.SkipWithError("the screen cannot be read");
        break;
      }
    }
    SetBytes(state, target);
  });
  add("grab_into_frame", [](benchmark::State& state, Stage& stage) {
    // Into memory shared with the server, as the program's frames are.
    Bitmap target(g_windows->FrameAllocator());
    target.Resize(stage.Grabbed().Width(), stage.Grabbed().Height(), Rgb{});
    for (auto _ : state) {
      if (!g_windows->CopyScreen(stage.Area(), target, 0, kTopBand)) {
        state.SkipWithError("the screen cannot be read");
        break;
      }
    }
    SetBytes(state, target);
  });
  add("caption", [](benchmark::State& state, Stage& stage) {
    // Stamps go on a copy, so the stage's grabbed bitmap stays unchanged for the other steps.
    Bitmap frame = stage.Grabbed();
    CaptionStamp caption;
    const std::string& text = stage.Request().captionText;
    for (auto _ : state) {
      // Two stamps per iteration, one in the bottom band and one at the top, which is why the
      // table calls this step two cells.
      caption.Stamp(text, frame, 0, frame.Height() - kBottomBand);
      caption.Stamp(text, frame, 0, 0);
      benchmark::ClobberMemory();
    }
  });
  add("brightness", [](benchmark::State& state, Stage& stage) {
    const Bitmap& grab = stage.Grabbed();
    // show starts as a copy of grab, so the destination already has the right size and is not
    // reallocated inside the loop.
    Bitmap show = grab;
    for (auto _ : state) {
      ApplyBrightnessOffset(grab, show, 50);
      benchmark::ClobberMemory();
    }
    SetBytes(state, grab);
  });
  add("encode", [](benchmark::State& state, Stage& stage) {
    const Bitmap& frame = stage.Frame();
    for (auto _ : state) benchmark::DoNotOptimize(EncodeJpeg(frame, 30));
    SetBytes(state, frame);
  });
  add("whole_grab", [](benchmark::State& state, Stage& stage) {
    // Each iteration runs the full GrabGameFrame through the stage; whether the window was in
    // front is not checked here.
    for (auto _ : state) stage.GrabOnce();
    SetBytes(state, stage.Frame());
  });
}

}  // namespace
}  // namespace kestrava::bench

int main(int argc, char** argv) {
  using namespace kestrava;
  using namespace kestrava::bench;

  // The caption font needs a Qt application; no window is shown.
  static char platformOption[] = "-platform";
  // These arrays are static and the arguments are set by hand because QGuiApplication keeps
  // references to argc and argv, which must outlive it; "offscreen" needs no display of its own.
  static char platformName[] = "offscreen";
  int qtArgc = 3;
  char* qtArgv[] = {argv[0], platformOption, platformName, nullptr};
  QGuiApplication application(qtArgc, qtArgv);

  auto opened = X11WindowSystem::Open();
  if (!opened.windowSystem) {
    std::fprintf(stderr, "kestrava_bench: %s\n", opened.error.c_str());
    // Exit code 2 marks a setup failure, apart from 1 for a missed target.
    return 2;
  }
  g_windows = opened.windowSystem.get();
  std::printf("screen reads through %s\n",
              opened.windowSystem->UsesSharedMemory() ? "MIT-SHM" : "GetImage");

  // Sizes are registered in this order, so each size's benchmarks run together and StageFor builds
  // each window only once.
  const std::vector<Size> sizes = {{640, 480}, {1920, 1080}, {3840, 2160}};
  for (const Size& size : sizes) RegisterSize(size);

  benchmark::Initialize(&argc, argv);
  // Benchmark flags are parsed after registration; any argument left unrecognized ends the run
  // with 2.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  MedianCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  // The last stage is dropped here, while the window system its grabber refers to is still alive.
  g_stage.reset();

  std::vector<std::string> names;
  for (const Size& size : sizes) names.push_back(size.Name());
  const bool met = PrintTables(
      collector, names,
      {{"detect", "window look-ups of a grab"},
       {"grab", "grab (CopyScreen) through the ring"},
       {"grab_into_frame", "grab (CopyScreen) into frame memory"},
       {"caption", "caption (two cells)"},
       {"brightness", "ApplyBrightness"},
       {"encode", "EncodeJpeg (quality 30)"},
       {"whole_grab", "whole GrabGameFrame"},
       {"plain_encode", "floor: plain libjpeg encode"},
       {"memcpy", "floor: memcpy of the frame"}},
      {{"whole GrabGameFrame / plain encode at 1920x1080", "1920x1080", "whole_grab",
        "plain_encode", 1.3},
       {"whole GrabGameFrame / plain encode at 3840x2160", "3840x2160", "whole_grab",
        "plain_encode", 1.3},
       {"ApplyBrightness / memcpy at 1920x1080", "1920x1080", "brightness", "memcpy", 2.0},
       {"ApplyBrightness / memcpy at 3840x2160", "3840x2160", "brightness", "memcpy", 2.0},
       {"ApplyBrightness / memcpy at 640x480", "640x480", "brightness", "memcpy", 2.0}});

  // Exit code 0 when every measured target is met, 1 when any is missed.
  return met ? 0 : 1;
}
