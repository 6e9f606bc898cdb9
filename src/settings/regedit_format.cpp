/*
 * Reads REGEDIT4 text into a RegDocument of sections holding typed byte values, and writes one
 * back in the same text form. The Parser pulls physical lines from LineReader. A "[name]" line
 * opens a section, and other lines are values. Two NameIndex tables find an earlier section or
 * value of the same case-folded name, so a repeated section is reopened and a repeated value is
 * overwritten. Any malformed line throws RegFileDamaged with the file name and line number.
 * FormatRegedit writes CR LF lines and picks the quoted, dword: or hex form for each value.
 */
#include "settings/regedit_format.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace kestrava::settings {

namespace {

constexpr std::string_view kHeader = "REGEDIT4";
constexpr std::string_view kLineEnd = "\r\n";
// The registry editor wraps hex lists before this column.
constexpr std::size_t kHexLineWidth = 77;

// Only ASCII letters fold, so names with other bytes compare byte for byte.
char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  return TrimRight(TrimLeft(s));
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

// Returns -1 for anything but a hex digit; every caller checks for it.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = FoldAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Splits the text into physical lines, dropping the CR of CR LF ends.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // A last line without a newline is still returned, and text ending in '\n' yields no extra empty
  // line: "a\r\nb" gives "a" then "b", and "a\n" gives "a" then nullopt. number_ counts the lines
  // returned, so Number() is the line just read.
  std::optional<std::string_view> Next() {
    if (rest_.empty()) return std::nullopt;
    std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++number_;
    return line;
  }

  int Number() const { return number_; }
  bool AtEnd() const { return rest_.empty(); }

 private:
  std::string_view rest_;
  int number_ = 0;
};

// A hash of the name as names compare (ASCII letters folded), mixed with
// the number of what it belongs to.
std::uint64_t NameHash(std::string_view name, std::uint32_t owner) {
  // The owner seeds the hash, so one name in two sections lands in different slots. The final
  // shifts and multiply push the high bits down, because NameIndex picks a slot from the low bits
  // only (hash & mask_).
  std::uint64_t h = 0xcbf29ce484222325u ^ (owner * 0x9e3779b97f4a7c15u);
  for (char c : name) h = (h ^ static_cast<unsigned char>(FoldAscii(c))) * 0x100000001b3u;
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  return h ^ (h >> 32);
}

// Where each name read so far is, by its hash and owner (the section a
// value belongs to). The names themselves stay in the document: the index
// is one flat table of hashes and positions, so that a large file costs no
// allocation per name and few cache misses per lookup.
class NameIndex {
 public:
  explicit NameIndex(std::size_t expected) {
    // The size must be a power of two for mask_ to work; expected 100 asks for 200, which rounds
    // up to 256.
    Resize(std::bit_ceil(std::max<std::size_t>(16, expected * 2)));
  }

  // The position of a name with this hash and owner that `same` accepts;
  // when there is none, `added` is recorded for it and returned.
  template <class Same>
  std::uint32_t FindOrAdd(std::uint64_t hash, std::uint32_t owner, std::uint32_t added, Same same) {
    // Linear probing always ends at an empty slot, because the table is kept at most half full.
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.position == kEmpty) {
        slot = Slot{hash, owner, added};
        // With 16 slots, the 9th entry makes 18 > 16 and the table grows to 32.
        if (++used_ * 2 > slots_.size()) Resize(slots_.size() * 2);
        return added;
      }
      // A matching hash and owner only narrow the search; `same` compares the stored name, since
      // different names can share a hash.
      if (slot.hash == hash && slot.owner == owner && same(slot.position)) return slot.position;
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t owner = 0;
    std::uint32_t position = kEmpty;
  };

  // Each entry moves to the slot its hash gives under the new mask; used_ stays as it is.
  void Resize(std::size_t size) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    mask_ = size - 1;
    for (const Slot& slot : old) {
      if (slot.position == kEmpty) continue;
      std::size_t i = slot.hash & mask_;
      while (slots_[i].position != kEmpty) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

class Parser {
 public:
  // No key or value can outnumber the lines, so the indexes are made large
  // enough for them at once.
  Parser(std::string_view text, const std::string& fileName)
      : lines_(text),
        fileName_(fileName),
        sections_(LineCount(text) / 2),
        values_(LineCount(text) / 2) {}

  RegDocument Run() {
    // A file of no bytes holds nothing to lose; it reads as an empty registry.
    if (lines_.AtEnd()) return {};
    // Any text that is not empty must start with the header line.
    ReadHeader();
    std::optional<std::uint32_t> section;
    while (auto line = lines_.Next()) {
      std::string_view s = Trim(*line);
      if (s.empty() || s.front() == ';') continue;
      if (s.front() == '[') {
        // The section stays current for the value lines below it, until the next "[" line.
        section = OpenSection(s);
      } else {
        if (!section) Fail("a value before the first [key] line");
        // The number is taken before ParseValue, which may read continuation lines of a hex list;
        // value.line is where the value starts.
        const int valueLine = lines_.Number();
        RegValue value = ParseValue(s);
        value.line = valueLine;
        StoreValue(*section, std::move(value));
      }
    }
    return std::move(doc_);
  }

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw RegFileDamaged(fileName_, lines_.Number() == 0 ? 1 : lines_.Number(), reason);
  }

  void ReadHeader() {
    auto first = lines_.Next();
    std::string_view s = first ? *first : std::string_view();
    // An editor may have put a UTF-8 byte order mark in front.
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    // Trailing blanks are allowed, but leading blanks and other letter cases are not.
    if (TrimRight(s) != kHeader) Fail("the first line is not \"REGEDIT4\"");
  }

  static std::size_t LineCount(std::string_view text) {
    // Counts newlines plus one, so "a\nb\n" counts 3; the extra line only adds capacity.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  }

  // The index of the section, which a repeated name finds again.
  std::uint32_t OpenSection(std::string_view s) {
    // s starts with '[', so back() has a character to read; size < 3 rejects "[]". The name is not
    // trimmed, so "[ A ]" names " A ".
    if (s.back() != ']' || s.size() < 3) Fail("a key line must be \"[name]\"");
    std::string_view name = s.substr(1, s.size() - 2);
    const auto next = static_cast<std::uint32_t>(doc_.sections.size());
    // Every section uses owner 0. A later "[a]" after "[A]" returns the first index and keeps the
    // spelling "A".
    const std::uint32_t found = sections_.FindOrAdd(
        NameHash(name, 0), 0, next,
        [&](std::uint32_t at) { return EqualsIgnoreCase(doc_.sections[at].name, name); });
    if (found == next) doc_.sections.push_back(RegSection{std::string(name), {}});
    return found;
  }

  void StoreValue(std::uint32_t section, RegValue value) {
    std::vector<RegValue>& values = doc_.sections[section].values;
    const auto next = static_cast<std::uint32_t>(values.size());
    // The owner is the section index, so one shared table keeps the value names of each section
    // apart.
    const std::uint32_t found = values_.FindOrAdd(
        NameHash(value.name, section), section, next,
        [&](std::uint32_t at) { return EqualsIgnoreCase(values[at].name, value.name); });
    if (found == next) {
      values.push_back(std::move(value));
    } else {
      // The value keeps its first spelling and its place, and takes the later type, data and line.
      RegValue& existing = values[found];
      existing.type = value.type;
      existing.data = std::move(value.data);
      existing.line = value.line;
    }
  }

  // Reads a quoted string at the front of `s` (which starts with '"') and
  // removes it from `s`. Only \\ and \" are escapes.
  std::string TakeQuoted(std::string_view& s, const char* what) {
    std::string out;
    // i starts past the opening quote. For "a\"b" = x the result is a"b, and s is left as " = x".
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= s.size()) Fail(std::string("the ") + what + " has no closing quote");
      char c = s[i];
      if (c == '"') break;
      if (c == '\\') {
        // A backslash at the end of the line counts as an unclosed string.
        if (i + 1 >= s.size()) Fail(std::string("the ") + what + " has no closing quote");
        char next = s[++i];
        if (next != '\\' && next != '"') {
          Fail(std::string("unknown escape \"\\") + next + "\" in the " + what);
        }
        c = next;
      }
      out.push_back(c);
    }
    s.remove_prefix(i + 1);
    return out;
  }

  RegValue ParseValue(std::string_view s) {
    RegValue value;
    if (s.front() == '@') {
      // The default value has an empty name, so a quoted "" name is the same value and is written
      // back as @.
      s.remove_prefix(1);  // the key's unnamed default value
    } else if (s.front() == '"') {
      value.name = TakeQuoted(s, "value name");
    } else {
      Fail("a value line must start with a quoted name or @");
    }
    s = TrimLeft(s);
    if (s.empty() || s.front() != '=') Fail("\"=\" expected after the value name");
    s = TrimLeft(s.substr(1));

    if (!s.empty() && s.front() == '"') {
      std::string text = TakeQuoted(s, "text");
      // Anything but blanks after the string fails, so a value line cannot end in a ";" comment.
      if (!Trim(s).empty()) Fail("unexpected text after the closing quote");
      value.type = kRegSz;
      // A quoted "ab" is stored as 'a', 'b', 0.
      value.data.assign(text.begin(), text.end());
      value.data.push_back(0);
    } else if (StartsWithIgnoreCase(s, "dword:")) {
      value.type = kRegDword;
      value.data = ParseDword(Trim(s.substr(6)));
    } else if (StartsWithIgnoreCase(s, "hex:")) {
      value.type = kRegBinary;
      value.data = ParseHexList(s.substr(4));
    } else if (StartsWithIgnoreCase(s, "hex(")) {
      // For "hex(7):00" the ')' is at 5, the type digits are "7" and the list starts at 7.
      std::size_t close = s.find(')');
      if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') {
        Fail("a typed hex value must be written \"hex(n):\"");
      }
      value.type = ParseType(s.substr(4, close - 4));
      value.data = ParseHexList(s.substr(close + 2));
    } else {
      Fail("unknown value type (expected \"text\", dword:, hex: or hex(n):)");
    }
    return value;
  }

  std::vector<std::uint8_t> ParseDword(std::string_view digits) {
    // Eight hex digits are at most 32 bits, so n cannot overflow. The bytes come out low byte
    // first: "12345678" gives 78 56 34 12.
    if (digits.empty() || digits.size() > 8) Fail("dword: needs 1 to 8 hex digits");
    std::uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) Fail("bad hex digit in dword: value");
      n = n << 4 | static_cast<std::uint32_t>(d);
    }
    return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  }

  std::uint32_t ParseType(std::string_view digits) {
    // The type number is read in hex, so "hex(a):" has type 10.
    if (digits.empty() || digits.size() > 8) Fail("bad type number in hex(n):");
    std::uint32_t n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) Fail("bad type number in hex(n):");
      n = n << 4 | static_cast<std::uint32_t>(d);
    }
    return n;
  }

  // Comma-separated bytes; a line ending in "\" continues on the next line.
  std::vector<std::uint8_t> ParseHexList(std::string_view first) {
    std::vector<std::uint8_t> bytes;
    std::string_view part = Trim(first);
    for (;;) {
      bool continues = !part.empty() && part.back() == '\\';
      if (continues) part = TrimRight(part.substr(0, part.size() - 1));
      ParseHexBytes(part, bytes);
      if (!continues) break;
      auto next = lines_.Next();
      if (!next) Fail("the hex list continues past the end of the file");
      part = Trim(*next);
    }
    return bytes;
  }

  // A single digit is a whole byte, so "1,ab" gives 01 ab and "f" gives 0f.
  void ParseHexBytes(std::string_view part, std::vector<std::uint8_t>& bytes) {
    while (!part.empty()) {
      std::size_t comma = part.find(',');
      std::string_view token = Trim(part.substr(0, comma));
      bool last = comma == std::string_view::npos;
      part.remove_prefix(last ? part.size() : comma + 1);
      // A line that continues ends with a comma; so may the last line.
      if (token.empty() && Trim(part).empty()) break;
      if (token.empty() || token.size() > 2) Fail("bad hex byte \"" + std::string(token) + "\"");
      int hi = HexDigit(token[0]);
      int lo = token.size() == 2 ? HexDigit(token[1]) : 0;
      if (hi < 0 || lo < 0) Fail("bad hex byte \"" + std::string(token) + "\"");
      bytes.push_back(static_cast<std::uint8_t>(token.size() == 2 ? hi << 4 | lo : hi));
    }
  }

  LineReader lines_;
  const std::string& fileName_;
  RegDocument doc_;
  // The sections and values read so far, so that each line finds its
  // section or value at once instead of searching all those before it.
  NameIndex sections_;
  NameIndex values_;
};

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// A REG_SZ can be a quoted string when its data is printable text followed
// by exactly one zero byte.
bool FitsQuotedString(const std::vector<std::uint8_t>& data) {
  if (data.empty() || data.back() != 0) return false;
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    if (IsControl(data[i])) return false;
  }
  return true;
}

// lineStart is where the current output line began, name included, so the first line's width
// counts the name. Each byte takes 3 columns ("xx,") and the last takes 2. A piece that would pass
// column 77 goes on a new line after "\" and CR LF, indented two spaces. i > 0 keeps at least one
// byte on the first line however long the name is. A wrapped line ends "xx,\", which ParseHexList
// reads as a continuation with a trailing comma.
void AppendHexList(std::string& out, std::size_t lineStart, const std::vector<std::uint8_t>& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    bool last = i + 1 == data.size();
    std::size_t pieceSize = last ? 2 : 3;
    if (i > 0 && out.size() - lineStart + pieceSize > kHexLineWidth) {
      out += "\\";
      out += kLineEnd;
      lineStart = out.size();
      out += "  ";
    }
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
    if (!last) out.push_back(',');
  }
}

void AppendValue(std::string& out, const RegValue& value) {
  std::size_t lineStart = out.size();
  if (value.name.empty()) {
    out.push_back('@');
  } else {
    AppendQuoted(out, value.name);
  }
  out.push_back('=');
  if (value.type == kRegSz && FitsQuotedString(value.data)) {
    AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                       value.data.size() - 1));
  } else if (value.type == kRegDword && value.data.size() == 4) {
    // Rebuilt low byte first, the reverse of ParseDword; %08x pads, so 5 is written 00000005.
    std::uint32_t n = static_cast<std::uint32_t>(value.data[0]) |
                      static_cast<std::uint32_t>(value.data[1]) << 8 |
                      static_cast<std::uint32_t>(value.data[2]) << 16 |
                      static_cast<std::uint32_t>(value.data[3]) << 24;
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", n);
    out += "dword:";
    out += digits;
  } else {
    // "hex:" is read back as kRegBinary, and any other type keeps its number in hex(n).
    if (value.type == kRegBinary) {
      out += "hex:";
    } else {
      char prefix[24];
      std::snprintf(prefix, sizeof prefix, "hex(%x):", value.type);
      out += prefix;
    }
    AppendHexList(out, lineStart, value.data);
  }
  out += kLineEnd;
}

}  // namespace

// ASCII-only folding, the same rule NameIndex's callers use to match names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Folds the same way as EqualsIgnoreCase, so two names that compare equal give the same string.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

// Returns the first match. A section from ParseRegedit holds at most one value of each folded
// name.
RegValue* RegSection::FindValue(std::string_view valueName) {
  for (RegValue& v : values) {
    if (EqualsIgnoreCase(v.name, valueName)) return &v;
  }
  return nullptr;
}

const RegValue* RegSection::FindValue(std::string_view valueName) const {
  // The non-const overload only reads, so the const one reuses it.
  return const_cast<RegSection*>(this)->FindValue(valueName);
}

RegSection* RegDocument::FindSection(std::string_view sectionName) {
  for (RegSection& s : sections) {
    if (EqualsIgnoreCase(s.name, sectionName)) return &s;
  }
  return nullptr;
}

const RegSection* RegDocument::FindSection(std::string_view sectionName) const {
  return const_cast<RegDocument*>(this)->FindSection(sectionName);
}

RegFileDamaged::RegFileDamaged(const std::string& fileName, int line, const std::string& reason)
    : std::runtime_error(fileName + " line " + std::to_string(line) + ": " + reason),
      line_(line),
      reason_(reason) {}

RegDocument ParseRegedit(std::string_view text, const std::string& fileName) {
  return Parser(text, fileName).Run();
}

// A name with a control byte, CR or LF among them, would break the line structure of
// FormatRegedit's output. Quotes and backslashes are escaped, and an empty name is written as @.
bool IsStorableName(std::string_view name) {
  for (char c : name) {
    if (IsControl(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The header and each section are followed by an empty line; the parser skips empty lines, so they
// read back as nothing.
std::string FormatRegedit(const RegDocument& doc) {
  std::string out;
  out += kHeader;
  out += kLineEnd;
  out += kLineEnd;
  for (const RegSection& section : doc.sections) {
    out += "[";
    out += section.name;
    out += "]";
    out += kLineEnd;
    for (const RegValue& value : section.values) AppendValue(out, value);
    out += kLineEnd;
  }
  return out;
}

}  // namespace kestrava::settings
