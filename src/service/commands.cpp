/*
 * Runs the three commands that do work and returns each one's exit status. Each command first
 * resolves and prepares the data folder through DataFolderOf. Serve builds the store, password
 * hasher, site, web server and routes over that folder, then blocks in the server until a stop
 * signal arrives or the server fails. AddUser and AddUsers open the same database with one reader
 * and picture sweeping off. They create accounts through CamSite::CreateAccount, so they apply the
 * same name and password rules as the sign-up page.
 */
#include "service/commands.h"

#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "service/site/cam_site.h"
#include "service/site/data_folder.h"
#include "service/site/game_list_file.h"
#include "service/store/sqlite_store.h"
#include "service/web/routes.h"
#include "service/web/web_server.h"

namespace kestrava::service {
namespace {

// The database file and the picture folder both sit directly inside the data folder, so Serve and
// the account commands open the same store.
constexpr const char* kDatabaseName = "kestrava.db";
// Picture files, named by their ids only.
constexpr const char* kPictureFolderName = "pictures";

// Uses --data when it was given and the default folder otherwise; PrepareDataFolder creates it or
// throws runtime_error, which main prints.
std::filesystem::path DataFolderOf(const CommandLine& line) {
  std::filesystem::path folder = line.dataFolder ? *line.dataFolder : DefaultDataFolder();
  PrepareDataFolder(folder);
  return folder;
}

// The account commands need one read connection, and may run beside the
// service, whose picture files they must leave alone.
SqliteStoreOptions AdministratorStore() {
  SqliteStoreOptions options;
  options.readers = 1;
  options.sweepPictureFiles = false;
  return options;
}

std::string AddressText(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Reads one line without showing it when standard input is a terminal.
std::string ReadPasswordLine(const std::string& prompt) {
  // When input is piped rather than a terminal, no prompt is written and echo is left untouched.
  const bool terminal = ::isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    std::fprintf(stderr, "%s", prompt.c_str());
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  // Drops the carriage return of a CRLF line ending, so it is not hashed as part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

}  // namespace

// Returns 0 after a stop by signal and 1 when Run reports failure; an exception from Run is
// rethrown only after the signal thread has been joined.
int Serve(const CommandLine& line) {
  // Every thread started from here on inherits the mask; one thread takes
  // the signals with sigwait, so no call anywhere is interrupted by them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Must run before any thread is created, including the server's workers, or a thread without the
  // mask could take the signal with its default action.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  const std::filesystem::path folder = DataFolderOf(line);
  EnsureGameList(folder);
  SqliteStore store(folder / kDatabaseName, folder / kPictureFolderName);
  PasswordHasher hasher;
  SiteSettings settings;
  settings.minimumVersion = line.minimumVersion;
  settings.failedSignIns.window = line.loginWindow;
  settings.signUps.window = line.loginWindow;
  CamSite site(store, hasher, settings);

  ServerOptions options;
  options.threads = line.threads;
  options.connection.requestTimeout = line.requestTimeout;
  WebServer server(options);
  Routes routes(site, RouteSettings{folder});
  routes.Install(server);
  // Prints the port that Bind returns rather than the one requested.
  const int port = server.Bind(line.host, line.port);
  std::fprintf(stderr, "kestrava-service: listening on http://%s\n",
               AddressText(line.host, port).c_str());
  std::fprintf(stderr, "kestrava-service: data in %s\n", folder.c_str());

  // Captures by reference, so it has to be joined before server and stopSignals go out of scope.
  std::thread signals([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.Stop();
  });
  bool served = false;
  std::string failure;
  try {
    served = server.Run();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // Ends the signal thread when the server stopped on its own.
  server.Stop();
  // SIGTERM is blocked in that thread, so it wakes sigwait instead of killing the process, and
  // join can return even when no outside signal came.
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  if (!failure.empty()) throw std::runtime_error(failure);
  if (!served) {
    std::fprintf(stderr, "kestrava-service: accepting connections failed\n");
    return 1;
  }
  std::fprintf(stderr, "kestrava-service: stopped\n");
  return 0;
}

int AddUser(const CommandLine& line) {
  const std::filesystem::path folder = DataFolderOf(line);
  // The password is read before the store is opened.
  const std::string password = ReadPasswordLine("Password for " + line.userName + ": ");
  SqliteStore store(folder / kDatabaseName, folder / kPictureFolderName, AdministratorStore());
  PasswordHasher hasher;
  CamSite site(store, hasher, SiteSettings{});
  const AccountOutcome outcome = site.CreateAccount(line.userName, password);
  std::fprintf(stderr, "kestrava-service: %s\n", outcome.reason.c_str());
  return outcome.kind == AccountOutcome::Kind::kCreated ? 0 : 1;
}

int AddUsers(const CommandLine& line) {
  const std::filesystem::path folder = DataFolderOf(line);
  SqliteStore store(folder / kDatabaseName, folder / kPictureFolderName, AdministratorStore());
  PasswordHasher hasher;
  CamSite site(store, hasher, SiteSettings{});
  int created = 0;
  int refused = 0;
  std::string text;
  // number counts every line read, skipped ones included, so the messages point at the actual
  // input line.
  for (int number = 1; std::getline(std::cin, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty() || text.front() == '#') continue;
    // Splits at the first blank, so the password is everything after it, blanks included, and
    // CheckPassword refuses it. A line without a blank gives an empty password, refused as too
    // short.
    const std::size_t blank = text.find(' ');
    const std::string name = text.substr(0, blank);
    const std::string password = blank == std::string::npos ? "" : text.substr(blank + 1);
    const AccountOutcome outcome = site.CreateAccount(name, password);
    if (outcome.kind == AccountOutcome::Kind::kCreated) {
      ++created;
    } else {
      ++refused;
      std::fprintf(stderr, "kestrava-service: line %d: %s\n", number, outcome.reason.c_str());
    }
  }
  std::fprintf(stderr, "kestrava-service: %d accounts created, %d refused\n", created, refused);
  // A single refused line makes the exit status 1, even when other accounts were created.
  return refused == 0 ? 0 : 1;
}

}  // namespace kestrava::service
