#pragma once

// The command line of kestrava-service:
//   kestrava-service [--listen HOST:PORT] [--data DIR] [--min-version X]
//                    [--threads N] [--request-timeout SECONDS] [--login-window SECONDS]
//   kestrava-service add-user NAME [--data DIR]
//   kestrava-service add-users [--data DIR]
//   kestrava-service --help | --version
// Options also take the form --name=value.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "service/site/client_version.h"

namespace kestrava::service {

struct CommandLine {
  enum class Command { kServe, kAddUser, kAddUsers, kHelp, kVersion };
  Command command = Command::kServe;
  std::string host = "127.0.0.1";
  int port = 8080;
  std::optional<std::filesystem::path> dataFolder;
  std::optional<ClientVersion> minimumVersion;
  std::size_t threads = 512;
  std::chrono::milliseconds requestTimeout{std::chrono::seconds(10)};
  std::chrono::milliseconds loginWindow{std::chrono::minutes(1)};
  std::string userName;  // of add-user
};

struct CommandLineResult {
  CommandLine line;
  std::string error;  // one line; empty when the arguments were read
};

// arguments: without the program name.
CommandLineResult ParseCommandLine(std::span<const std::string_view> arguments);

std::string UsageText();

}  // namespace kestrava::service
