#include "net/game_list_text.h"

#include <string_view>

namespace kestrava::net {
namespace {

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Cuts to at most the limit; when the cut falls inside a multi-byte UTF-8
// character, the whole character goes, so no half character is stored as a
// game name. Text that is not UTF-8 is cut at the limit.
std::string CutLine(std::string_view line) {
  if (line.size() <= kMaxGameListLineLength) return std::string(line);
  std::size_t end = kMaxGameListLineLength;
  if (IsUtf8Continuation(line[end])) {
    std::size_t lead = end;
    while (lead > 0 && end - lead < 3 && IsUtf8Continuation(line[lead])) --lead;
    const auto first = static_cast<unsigned char>(line[lead]);
    if (first >= 0xC0) end = lead;
  }
  return std::string(line.substr(0, end));
}

}  // namespace

std::vector<std::string> SplitGameListLines(const std::string& body) {
  std::string_view text(body);
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    text = text.substr(0, nul);

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(CutLine(text.substr(start)));
      break;
    }
    lines.push_back(CutLine(text.substr(start, end - start)));
    // CR LF is one line end; LF CR is two.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

std::vector<GameListEntry> PairGameListLines(const std::vector<std::string>& lines) {
  std::vector<GameListEntry> entries;
  entries.reserve((lines.size() + 1) / 2);
  for (std::size_t i = 0; i < lines.size(); i += 2)
    entries.push_back({lines[i], i + 1 < lines.size() ? lines[i + 1] : std::string()});
  return entries;
}

}  // namespace kestrava::net
