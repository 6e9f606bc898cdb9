#pragma once

// gamelist.txt in the data folder: the games the program offers, as line
// pairs (display name, then the window class name or title that identifies
// the game's window). The administrator edits it; every request reads it
// again, so a change shows without a restart.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::service {

inline constexpr std::string_view kGameListFileName = "gamelist.txt";

// Writes the starter list when the folder has no game list yet. Throws
// std::runtime_error naming the file when it cannot be written.
void EnsureGameList(const std::filesystem::path& folder);

// The reply to the program: every non-empty line of the file ended by CR LF,
// whatever line ends the editor used, without a UTF-8 byte order mark.
// Nothing when the file is missing or unreadable.
std::optional<std::string> ReadGameList(const std::filesystem::path& folder);

// The same from the file's text.
std::string GameListReply(std::string_view fileText);

}  // namespace kestrava::service
