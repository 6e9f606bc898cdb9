#pragma once

// Where the service keeps its database and game list.

#include <filesystem>

namespace kestrava::service {

// $XDG_DATA_HOME/kestrava-service, or ~/.local/share/kestrava-service when the
// variable is unset or not an absolute path (as the XDG rules say). Throws
// std::runtime_error when no home folder is known either.
std::filesystem::path DefaultDataFolder();

// Creates the folder (mode 0700: it holds password hashes) and its parents
// when missing; an existing folder keeps its mode. Throws std::runtime_error
// naming the folder when it cannot be made or is not a folder.
void PrepareDataFolder(const std::filesystem::path& folder);

}  // namespace kestrava::service
