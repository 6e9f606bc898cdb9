#include "service/site/game_list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrava::service {
namespace {

// Games on Linux with the class part of WM_CLASS their windows carry.
constexpr std::string_view kStarterList =
    "0 A.D.\r\npyrogenesis\r\n"
    "Minetest\r\nMinetest\r\n"
    "OpenTTD\r\nopenttd\r\n"
    "SuperTuxKart\r\nsupertuxkart\r\n"
    "The Battle for Wesnoth\r\nwesnoth\r\n"
    "Xonotic\r\nxonotic\r\n";

// Larger files are refused rather than read into every reply.
constexpr std::streamsize kMaxFileBytes = 1024 * 1024;

}  // namespace

void EnsureGameList(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kGameListFileName;
  // O_EXCL: an administrator's list is never overwritten.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return;
    throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
  }
  const bool written = ::write(fd, kStarterList.data(), kStarterList.size()) ==
                       static_cast<ssize_t>(kStarterList.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(file.c_str());
    throw std::runtime_error("cannot write " + file.string());
  }
}

std::optional<std::string> ReadGameList(const std::filesystem::path& folder) {
  std::ifstream in(folder / kGameListFileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(kMaxFileBytes) + 1, '\0');
  in.read(text.data(), kMaxFileBytes + 1);
  if (in.bad() || in.gcount() > kMaxFileBytes) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return GameListReply(text);
}

std::string GameListReply(std::string_view fileText) {
  if (fileText.substr(0, 3) == "\xEF\xBB\xBF") fileText.remove_prefix(3);
  std::string reply;
  reply.reserve(fileText.size() + 64);
  std::size_t start = 0;
  while (start < fileText.size()) {
    std::size_t end = fileText.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = fileText.size();
    if (end > start) {
      reply.append(fileText.substr(start, end - start));
      reply.append("\r\n");
    }
    // CR LF is one line end; a lone CR or LF is one too.
    start = end + (fileText.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return reply;
}

}  // namespace kestrava::service
