#pragma once

// The game list reply: plain text whose lines come in pairs, a game's display
// name followed by its game identifier (window class name or title).

#include <cstddef>
#include <string>
#include <vector>

namespace kestrava::net {

// Longest line kept; the rest of a longer line is dropped.
inline constexpr std::size_t kMaxGameListLineLength = 4096;

// CR LF, a lone CR and a lone LF each end a line (so LF CR ends two). A line
// break at the very end adds no empty line, but only that one: two line
// breaks at the end leave one empty line. Text after a NUL byte is ignored,
// and no line is trimmed. A line over kMaxGameListLineLength bytes is cut
// there, stepping back to the start of a UTF-8 character cut in half.
std::vector<std::string> SplitGameListLines(const std::string& body);

struct GameListEntry {
  std::string name;
  std::string identifier;

  bool operator==(const GameListEntry&) const = default;
};

// Lines 0, 2, 4, ... are names, each followed by its identifier; a last name
// without a line after it gets the empty identifier.
std::vector<GameListEntry> PairGameListLines(const std::vector<std::string>& lines);

}  // namespace kestrava::net
