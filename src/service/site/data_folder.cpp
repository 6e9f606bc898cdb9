/*
 * Chooses and creates the folder that holds the service's data. DefaultDataFolder prefers an
 * absolute XDG_DATA_HOME, then HOME, then the current user's entry in the password database.
 * PrepareDataFolder then creates that folder or the one given with --data.
 */
#include "service/site/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kestrava::service {

std::filesystem::path DefaultDataFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') {
    return std::filesystem::path(dataHome) / "kestrava-service";
  }
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset and falls back to getpwuid.
  if (home == nullptr || home[0] == '\0') {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] == '\0') {
    throw std::runtime_error("no home folder is known; choose a data folder with --data");
  }
  return std::filesystem::path(home) / ".local" / "share" / "kestrava-service";
}

void PrepareDataFolder(const std::filesystem::path& given) {
  // "data/" names the folder "data": its parent must not be taken as "data".
  std::filesystem::path folder = given.lexically_normal();
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  std::error_code error;
  // Errors while creating the parents are not reported here; mkdir below then fails and reports
  // the cause.
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  // mkdir is used so that mode 0700 applies to the folder itself. EEXIST is accepted, and the
  // is_directory check then refuses an existing file of that name.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create the data folder " + folder.string() + ": " +
                             std::strerror(errno));
  }
  if (!std::filesystem::is_directory(folder, error)) {
    throw std::runtime_error("the data folder " + folder.string() + " is not a folder");
  }
}

}  // namespace kestrava::service
