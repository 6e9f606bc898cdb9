#pragma once

// The settings file is a REGEDIT4 export: a "REGEDIT4" line, then one
// section per key ("[HKEY_CURRENT_USER\...]") with one value a line. It can
// be read, edited and imported like an export made by the registry editor.
//
// Writing uses CR LF line ends, as the registry editor does, so the file
// imports unchanged on Windows; reading accepts CR LF and LF alike, blank
// lines, ";" comment lines and "\" continuations inside hex lists.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::settings {

// Value types, numbered as the registry numbers them.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;

// One value as the registry holds it: texts keep their terminating zero
// byte in `data`, integers are 4 bytes little-endian.
struct RegValue {
  std::string name;
  std::uint32_t type = kRegSz;
  std::vector<std::uint8_t> data;
  // The line of the file the value was read from, so that an error about it
  // can point there; 0 for a value that did not come from a file. Not part
  // of the value: equal values may stand on different lines.
  int line = 0;

  bool operator==(const RegValue& other) const {
    return name == other.name && type == other.type && data == other.data;
  }
};

struct RegSection {
  std::string name;              // the text between the brackets: "HKEY_CURRENT_USER\Software\..."
  std::vector<RegValue> values;  // in file order, which is enumeration order

  RegValue* FindValue(std::string_view valueName);
  const RegValue* FindValue(std::string_view valueName) const;
  bool operator==(const RegSection&) const = default;
};

struct RegDocument {
  std::vector<RegSection> sections;

  RegSection* FindSection(std::string_view sectionName);
  const RegSection* FindSection(std::string_view sectionName) const;
  bool operator==(const RegDocument&) const = default;
};

// Registry names compare without regard to case. Only ASCII letters fold;
// other bytes (UTF-8 sequences) must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
// The name as names compare: two names are equal when their folded names
// are. For looking names up in an index.
std::string FoldedName(std::string_view name);

// A file that is not a readable export. what() is "<file> line <n>: <reason>".
class RegFileDamaged : public std::runtime_error {
 public:
  RegFileDamaged(const std::string& fileName, int line, const std::string& reason);
  int Line() const { return line_; }
  const std::string& Reason() const { return reason_; }

 private:
  int line_;
  std::string reason_;
};

// `fileName` only labels the errors. Duplicate sections merge and a value
// named twice in one section keeps the later data (and line), as an import
// would. Takes time in proportion to the text, however many keys and values
// it holds.
RegDocument ParseRegedit(std::string_view text, const std::string& fileName);

// Texts that a quoted string cannot carry (control bytes, NUL, a missing
// terminating zero) are written in the export format's hex(1): form, so they
// read back byte for byte. Value names must not hold control bytes; see
// IsStorableName.
std::string FormatRegedit(const RegDocument& doc);

// A value or key name fits on one quoted line: no control bytes, no NUL.
bool IsStorableName(std::string_view name);

}  // namespace kestrava::settings
