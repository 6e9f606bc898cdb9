// build/kestrava: answers --help and --version, checks for an X11 session,
// builds the main window with the broadcast cycle and its real ports, and
// runs the event loop until the main window closes.

#include <QApplication>
#include <QIcon>
#include <QSize>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/cycle.h"
#include "capture/game_grabber.h"
#include "capture/x11/x11_window_system.h"
#include "net/http_client.h"
#include "net/service_client.h"
#include "net/service_host.h"
#include "settings/registry.h"
#include "settings/version.h"
#include "ui/game_list_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_event_pump.h"
#include "ui/service_links.h"
#include "ui/x11_session.h"

namespace {

class RealClock : public kestrava::Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    return std::chrono::system_clock::now();
  }
  void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

// The cycle timer's interval. KESTRAVA_TIMER_MS is for the end-to-end tests only, so
// that they need not wait 30 s for every tick; it is not a user setting.
int TimerIntervalMs() {
  const char* text = std::getenv("KESTRAVA_TIMER_MS");
  if (text == nullptr || *text == '\0') return kestrava::MainWindow::kTimerIntervalMs;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > 3600000) {
    return kestrava::MainWindow::kTimerIntervalMs;
  }
  return static_cast<int>(value);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kestrava;

  // --help and --version answer in a terminal without any display, so they
  // come before the session check and before Qt.
  const CommandLineOutcome command =
      ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), settings::kVersion);
  if (!command.runProgram) {
    std::fputs(command.out.c_str(), stdout);
    std::fputs(command.err.c_str(), stderr);
    return command.exitCode;
  }

  // Qt aborts with a core dump when it finds no display; say it plainly
  // instead, before Qt is touched.
  if (const auto missing = ui::MissingX11Session()) {
    std::fprintf(stderr, "%s\n", missing->c_str());
    return 1;
  }
  // Window capture reads X11 windows, so the windows are X11 windows too,
  // also on a Wayland desktop (through XWayland), whatever platform the
  // desktop chose for its own programs: with another one Qt would abort for a
  // plugin it lacks, or open windows that lose their stacking and placement.
  setenv("QT_QPA_PLATFORM", "xcb", 1);

  X11WindowSystem::OpenResult windows = X11WindowSystem::Open();
  if (!windows.windowSystem) {
    std::fprintf(stderr, "kestrava: needs an X11 session (%s)\n", windows.error.c_str());
    return 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrava"));
  // Every window, dialogs and message boxes included, takes the
  // application's icon. It is built into the program, so the build tree and
  // an installed copy show the same one.
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    icon.addFile(QStringLiteral(":/icons/kestrava-%1.png").arg(size), QSize(size, size));
  }
  QApplication::setWindowIcon(icon);
  // The last window to close is the main window's business: closing it ends
  // the program, closing a secondary window never does.
  QApplication::setQuitOnLastWindowClosed(false);

  settings::Registry registry(settings::DefaultRegistryPath());
  RealClock clock;
  GameGrabber grabber(*windows.windowSystem, [&clock] { return clock.Now(); });
  // Both HTTP clients, the main window's and the game list dialog's, keep
  // the windows alive through this pump while they wait.
  ui::QtEventPump pump;
  net::HttpClient httpClient(net::MainWindowClientConfig(), &pump);
  net::ServiceClient service(httpClient);

  MainWindow form(ui::MakeServiceLinks(QString::fromStdString(net::ServiceHost())),
                  TimerIntervalMs());
  BroadcastCycle cycle(CyclePorts{form, form.CycleTimer(), clock, grabber, service, registry});

  pump.SetClosing([&cycle] { return cycle.ClosePending() || cycle.Closed(); });

  form.Attach(cycle, [&registry, &cycle, &pump](QWidget* owner) {
    return new GameListDialog(
        owner, registry, GameListDialog::ServiceDownload(pump),
        [&cycle](const std::function<void()>& handler) { cycle.Dispatch(handler); },
        [&cycle] { cycle.OnGameListChanged(); });
  });
  form.Start();
  return app.exec();
}
