// The cost of a whole tick of the real program, measured from outside:
// build/kestrava runs in local capture mode ("Screen Capture Mode" and "Do
// not send to web") on the display of $DISPLAY, which must have a window
// manager, with a stand-in game of each size in front and a short timer.
// The process's CPU time over many ticks is compared with a plain libjpeg
// encode of the same frame, measured in this process in the same run (before
// the program starts and after it ends), and its resident memory after the
// ticks is reported.
//
// Run through scripts/run-bench, which starts a large Xvfb with openbox.
//
// Usage: kestrava_tick_bench PROGRAM [--sizes WxH,...] [--windows N] [--ticks N]

#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_grab.h"
#include "bench_window.h"
#include "capture/game_grabber.h"
#include "capture/x11/x11_window_system.h"
#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "settings/registry.h"
#include "settings/settings_store.h"

extern char** environ;

namespace kestrava::bench {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Options {
  std::string program;
  std::vector<Size> sizes{{1920, 1080}, {3840, 2160}};
  int windows = 5;          // measuring windows per size
  int ticksPerWindow = 30;  // ticks in each
};

// The goals: tick CPU against the plain encode, and resident memory.
constexpr double kTickRatioLimit = 1.3;
double MemoryLimitMb(const Size& size) {
  return size.width * size.height > 2'100'000 ? 90 : 50;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time (user + system, every thread, living or ended) of a process so
// far, in milliseconds.
double ProcessCpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The command name may hold blanks; the fields after it are plain.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) throw std::runtime_error("the program ended");
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status such as "VmRSS", in megabytes.
double StatusMb(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      return std::stod(line.substr(name.size() + 1)) / 1024.0;  // kB
    }
  }
  return -1;
}

// Hears the program's files being written in its folder: one capture file
// a tick that finds the game, one line of jpeg.txt at every tick and one
// more when it grabs.
class TickCounter {
 public:
  explicit TickCounter(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE) < 0) {
      throw std::runtime_error("inotify: " + std::string(std::strerror(errno)));
    }
  }
  ~TickCounter() { ::close(fd_); }

  // Waits until `grabs` more ticks found the game; false after `timeout`.
  bool WaitGrabs(int grabs, std::chrono::milliseconds timeout) {
    const long target = grabs_ + grabs;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (grabs_ < target) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Drain();
      if (grabs_ < target) std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  long Grabs() const { return grabs_; }
  // Ticks that did not find the game in front: trace lines beyond two a grab.
  long AwayTicks() const { return traceLines_ - 2 * grabs_; }

 private:
  void Drain() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) return;
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        const std::string name = event->len > 0 ? event->name : "";
        if (name == "jpeg.txt") ++traceLines_;
        if (name.size() > 4 && name.ends_with(".jpg")) ++grabs_;
        p += sizeof(inotify_event) + event->len;
      }
    }
  }

  int fd_;
  long grabs_ = 0;
  long traceLines_ = 0;
};

class Program {
 public:
  Program(const std::string& path, const fs::path& folder,
          const std::vector<std::string>& environment) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string log = (folder / "program.log").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error(path + ": " + std::strerror(error));
  }
  ~Program() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// The settings of a player who chose the game earlier and ticked both
// options, so that the program grabs from its first tick without an account.
void StoreLocalCaptureSettings(const fs::path& configHome, const std::string& className) {
  settings::Registry registry(configHome / "kestrava" / "registry.reg");
  crypto::Blowfish cipher;
  settings::RegistryKey games = registry.OpenKey(settings::kGamesKey, true);
  games.WriteString("Bench", crypto::EncryptText(cipher, className, settings::kGameIdPassPhrase));
  games.Close();
  settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, true);
  key.WriteString("Save", "Y");
  key.WriteString("SCap", "Y");
  key.WriteString("NoSend", "Y");
  key.WriteInteger("game", 0);
  key.WriteInteger("qual", 30);
  key.WriteInteger("bri", 0);
  key.Close();
}

void Activate(xcb_window_t window) {
  const std::string command =
      "xdotool windowactivate --sync " + std::to_string(window) + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool cannot activate");
}

struct Result {
  Size size;
  double encodeMedianMs = 0;
  double encodeMinMs = 0;
  double tickMedianMs = 0;
  double tickMinMs = 0;
  double rssMb = 0;
  double peakMb = 0;
  long away = 0;
};

Result Measure(const Options& options, WindowSystem& windows, const Size& size) {
  Result result{size};
  const std::string className = "KestravaTick" + size.Name();
  const BenchWindow game(className, ScenePicture(size.width, size.height));
  Activate(game.Id());

  // The floor, on the frame the program will grab: sampled before the
  // program starts and again after it has ended, so that a passing load on
  // the machine at either moment weighs only half.
  PackedBgrFrame packed;
  {
    GameGrabber grabber(windows, [] { return std::chrono::system_clock::now(); });
    GrabRequest request;
    request.gameIdentifier = className;
    GrabFrames frames;
    QuietProgress progress;
    if (!grabber.GrabGameFrame(request, frames, progress).inFront) {
      throw std::runtime_error("the stand-in game is not in front");
    }
    packed = PackedBgr(frames.Shown());
  }
  std::vector<double> encodes;
  const auto sampleFloor = [&] {
    for (int i = 0; i < 15; ++i) {
      const double start = ThreadCpuMs();
      PlainEncode(packed, 30);
      encodes.push_back(ThreadCpuMs() - start);
    }
  };
  sampleFloor();
  const double encodeBeforeMs = Median(encodes);

  const fs::path folder = fs::temp_directory_path() /
                          ("kestrava-tick-bench-" + size.Name() + "-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  StoreLocalCaptureSettings(folder / "config", className);
  TickCounter ticks(folder);
  // Ten grabs a second at most: room for the slowest tick, the rest idle.
  const int timerMs = std::max(100, static_cast<int>(encodeBeforeMs * 8));
  {
    Program program(options.program, folder,
                    {"XDG_CONFIG_HOME=" + (folder / "config").string(),
                     "KESTRAVA_TIMER_MS=" + std::to_string(timerMs),
                     "KESTRAVA_SERVICE_HOST=127.0.0.1:9", "QT_QPA_PLATFORM=xcb"});
    // The program's window comes up in front; the game goes in front of it.
    std::this_thread::sleep_for(2s);
    Activate(game.Id());
    const auto timeout = std::chrono::milliseconds(timerMs * 20 + 20000);
    if (!ticks.WaitGrabs(5, timeout)) {
      throw std::runtime_error("the program grabs nothing; see " +
                               (folder / "program.log").string());
    }
    const long awayBefore = ticks.AwayTicks();
    std::vector<double> perTick;
    for (int w = 0; w < options.windows; ++w) {
      const double before = ProcessCpuMs(program.Pid());
      if (!ticks.WaitGrabs(options.ticksPerWindow, timeout * options.ticksPerWindow)) {
        throw std::runtime_error("the program stopped grabbing");
      }
      // The last grab's file is written; its tick ends in the event loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(timerMs / 2));
      perTick.push_back((ProcessCpuMs(program.Pid()) - before) / options.ticksPerWindow);
    }
    result.tickMedianMs = Median(perTick);
    result.tickMinMs = *std::min_element(perTick.begin(), perTick.end());
    result.rssMb = StatusMb(program.Pid(), "VmRSS");
    result.peakMb = StatusMb(program.Pid(), "VmHWM");
    result.away = ticks.AwayTicks() - awayBefore;
  }
  sampleFloor();
  result.encodeMedianMs = Median(encodes);
  result.encodeMinMs = *std::min_element(encodes.begin(), encodes.end());
  fs::remove_all(folder);
  return result;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Options options;
  options.program = fs::absolute(argv[1]).string();
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--windows") {
      options.windows = std::max(1, std::stoi(value));
    } else if (name == "--ticks") {
      options.ticksPerWindow = std::max(1, std::stoi(value));
    } else if (name == "--sizes") {
      options.sizes.clear();
      std::istringstream list(value);
      for (std::string item; std::getline(list, item, ',');) {
        const std::size_t x = item.find('x');
        if (x == std::string::npos) return std::nullopt;
        options.sizes.push_back({std::stoi(item.substr(0, x)), std::stoi(item.substr(x + 1))});
      }
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace
}  // namespace kestrava::bench

int main(int argc, char** argv) {
  using namespace kestrava;
  using namespace kestrava::bench;
  const std::optional<Options> options = ParseOptions(argc, argv);
  if (!options) {
    std::fprintf(
        stderr, "usage: kestrava_tick_bench PROGRAM [--sizes WxH,...] [--windows N] [--ticks N]\n");
    return 2;
  }

  // The grab of the floor's frame draws the caption: Qt without a window.
  static char platformOption[] = "-platform";
  static char platformName[] = "offscreen";
  int qtArgc = 3;
  char* qtArgv[] = {argv[0], platformOption, platformName, nullptr};
  QGuiApplication application(qtArgc, qtArgv);

  auto opened = X11WindowSystem::Open();
  if (!opened.windowSystem) {
    std::fprintf(stderr, "kestrava_tick_bench: %s\n", opened.error.c_str());
    return 2;
  }

  std::vector<Result> results;
  try {
    for (const Size& size : options->sizes) {
      results.push_back(Measure(*options, *opened.windowSystem, size));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrava_tick_bench: %s\n", e.what());
    return 2;
  }

  std::printf(
      "\nWhole tick of %s in local capture mode (%d windows of %d ticks each; CPU of\n"
      "every thread per tick) against a plain libjpeg encode of the same frame:\n\n",
      options->program.c_str(), options->windows, options->ticksPerWindow);
  std::printf("%-10s %12s %12s %12s %12s %8s %-16s %8s %8s %-14s\n", "game", "tick med ms",
              "tick min ms", "enc med ms", "enc min ms", "ratio", "CPU goal", "RSS MB", "peak MB",
              "RSS goal");
  bool met = true;
  for (const Result& r : results) {
    const double ratio = r.tickMedianMs / r.encodeMedianMs;
    const double memoryLimit = MemoryLimitMb(r.size);
    const bool cpuMet = ratio <= kTickRatioLimit;
    const bool memoryMet = r.rssMb <= memoryLimit;
    met = met && cpuMet && memoryMet;
    char cpuGoal[32];
    char memoryGoal[32];
    std::snprintf(cpuGoal, sizeof cpuGoal, "<= %.1fx %s", kTickRatioLimit,
                  cpuMet ? "met" : "MISSED");
    std::snprintf(memoryGoal, sizeof memoryGoal, "<= %.0f %s", memoryLimit,
                  memoryMet ? "met" : "MISSED");
    const std::string away =
        r.away > 0 ? "  " + std::to_string(r.away) + " ticks away from the game" : "";
    std::printf("%-10s %12.2f %12.2f %12.2f %12.2f %7.2fx %-16s %8.1f %8.1f %-14s%s\n",
                r.size.Name().c_str(), r.tickMedianMs, r.tickMinMs, r.encodeMedianMs, r.encodeMinMs,
                ratio, cpuGoal, r.rssMb, r.peakMb, memoryGoal, away.c_str());
  }
  std::printf(
      "\nratio: median tick CPU / median plain encode CPU (15 encodes before the program, 15 "
      "after);\nRSS after the ticks.\n");
  return met ? 0 : 1;
}
