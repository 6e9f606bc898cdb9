/*
 * Implements Registry and RegistryKey on top of one RegistryFile. OpenKey turns the caller's path
 * into a section name, reads the file into a shared RegReading, and builds a RegistryKey that
 * copies that section's values and indexes them by folded name. Reads check the parse damage
 * first, while writes change the copy and append a Change in the order made. Close replays those
 * changes under the file's Update onto the document as it stands then, so values that other keys
 * or instances wrote meanwhile survive. The destructor and move-assignment close quietly, so a key
 * must be closed explicitly to see write errors.
 */
#include "settings/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace kestrava::settings {

namespace {

// Every section name starts with this hive; keys exist only under the current user.
constexpr std::string_view kHive = "HKEY_CURRENT_USER";

std::string InvalidType(const std::string& name) {
  return "Invalid data type for '" + name + "'";
}

std::runtime_error GetFailed(const std::string& name) {
  return std::runtime_error("Failed to get data for '" + name + "'");
}

// How the file writes a value of this type, for the user who has to mend it.
std::string TypeWords(std::uint32_t type) {
  switch (type) {
    case kRegSz:
      return "text";
    case kRegExpandSz:
      return "text (hex(2):)";
    case kRegDword:
      return "a number (dword:)";
    case kRegBinary:
      return "bytes (hex:)";
    default:
      return "data of type hex(" + std::to_string(type) + "):";
  }
}

std::string WrongType(const RegValue& value, const char* wanted) {
  return "\"" + value.name + "\" holds " + TypeWords(value.type) + " where " + wanted + " belongs";
}

std::runtime_error SetFailed(const std::string& name) {
  return std::runtime_error("Failed to set data for '" + name + "'");
}

// "\Software\Tallowmere\Kestrava" -> "HKEY_CURRENT_USER\Software\Tallowmere\Kestrava".
std::string SectionName(const std::string& path) {
  std::string_view p = path;
  while (!p.empty() && p.front() == '\\') p.remove_prefix(1);
  while (!p.empty() && p.back() == '\\') p.remove_suffix(1);
  if (p.empty() || p.find("\\\\") != std::string_view::npos || !IsStorableName(p) ||
      p.find(']') != std::string_view::npos) {
    throw std::runtime_error("Invalid registry key name '" + path + "'");
  }
  return std::string(kHive) + "\\" + std::string(p);
}

// Adds the terminating zero that RegValue keeps for texts: "ab" becomes {'a','b',0}.
std::vector<std::uint8_t> TextData(const std::string& text) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

// Lowest byte first: 0x12345678 with 4 bytes gives 78 56 34 12.
std::vector<std::uint8_t> LittleEndian(std::uint64_t n, int bytes) {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return data;
}

// Walks from the last byte back, so data[0] ends lowest: {78,56,34,12} gives 0x12345678; callers
// pass 4 or 8 bytes.
std::uint64_t FromLittleEndian(const std::vector<std::uint8_t>& data) {
  std::uint64_t n = 0;
  for (std::size_t i = data.size(); i-- > 0;) n = n << 8 | data[i];
  return n;
}

}  // namespace

std::filesystem::path DefaultRegistryPath() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty XDG_CONFIG_HOME is ignored and falls back to the home folder.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
      // The password database is asked only when HOME is unset or empty.
      const passwd* entry = ::getpwuid(::getuid());
      home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] == '\0') {
      throw std::runtime_error("Cannot find the home folder for the settings file");
    }
    base = std::filesystem::path(home) / ".config";
  }
  return base / "kestrava" / "registry.reg";
}

RegistryKey Registry::OpenKey(const std::string& path, bool canCreate) {
  std::string section = SectionName(path);
  // With a ReadingHold alive, several OpenKey calls on unchanged bytes share this one parse.
  std::shared_ptr<const RegReading> reading = file_.Read();
  const RegSection* found = reading->doc.FindSection(section);
  // A damaged file does not throw here, even for a missing key; the key opens and each read
  // reports the damage instead.
  if (found == nullptr && !reading->damage && !canCreate) {
    throw std::runtime_error("Registry key '" + path + "' does not exist in " +
                             file_.Path().string());
  }
  // create_ is true only when the section is missing and may be created; Close then writes the
  // empty section.
  return RegistryKey(file_, std::move(section), path, found == nullptr && canCreate,
                     std::move(reading));
}

bool Registry::KeyExists(const std::string& path) const {
  return file_.Read()->doc.FindSection(SectionName(path)) != nullptr;
}

RegistryKey::RegistryKey(RegistryFile file, std::string section, std::string path, bool create,
                         std::shared_ptr<const RegReading> reading)
    : file_(std::move(file)),
      section_(std::move(section)),
      path_(std::move(path)),
      create_(create),
      open_(true),
      reading_(std::move(reading)) {
  // The values are copied, so later changes to the file do not show in this key.
  if (const RegSection* found = reading_->doc.FindSection(section_)) values_ = found->values;
  IndexValues();
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : file_(std::move(other.file_)),
      section_(std::move(other.section_)),
      path_(std::move(other.path_)),
      create_(other.create_),
      open_(std::exchange(other.open_, false)),
      reading_(std::move(other.reading_)),
      values_(std::move(other.values_)),
      index_(std::move(other.index_)),
      changes_(std::move(other.changes_)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    // Writes this key's pending changes before taking over the other's state; errors go only to
    // stderr.
    CloseQuietly();
    file_ = std::move(other.file_);
    section_ = std::move(other.section_);
    path_ = std::move(other.path_);
    create_ = other.create_;
    open_ = std::exchange(other.open_, false);
    reading_ = std::move(other.reading_);
    values_ = std::move(other.values_);
    index_ = std::move(other.index_);
    changes_ = std::move(other.changes_);
  }
  return *this;
}

RegistryKey::~RegistryKey() {
  CloseQuietly();
}

// Used where throwing is not allowed: the destructor and move-assignment.
void RegistryKey::CloseQuietly() noexcept {
  try {
    Close();
  } catch (const std::exception& e) {
    // Another error is usually unwinding past the key; it is the one the
    // user gets to see, so this one can only go to the log stream.
    std::cerr << "kestrava: registry key '" << path_ << "' not saved: " << e.what() << '\n';
  }
}

void RegistryKey::CheckOpen() const {
  if (!open_) throw std::logic_error("Registry key '" + path_ + "' is closed");
}

// The damage is the parse error kept in the reading; every read raises it again as a Damaged
// SettingsFileError with its line and reason.
void RegistryKey::CheckReadable() const {
  CheckOpen();
  if (const auto& damage = reading_->damage) {
    throw SettingsFileError(SettingsFileError::Kind::Damaged, damage->what(), file_.Path(),
                            damage->Line(), damage->Reason());
  }
}

SettingsFileError RegistryKey::ValueError(const RegValue& value, const std::string& message,
                                          const std::string& problem) const {
  return SettingsFileError(SettingsFileError::Kind::Value, message, file_.Path(), value.line,
                           problem);
}

// emplace keeps the first position when two names fold alike; the map is rebuilt whole because
// erasing shifts later positions.
void RegistryKey::IndexValues() {
  index_.clear();
  for (std::size_t i = 0; i < values_.size(); ++i) index_.emplace(FoldedName(values_[i].name), i);
}

// Case-insensitive: "Volume" and "VOLUME" find the same entry.
const RegValue* RegistryKey::Lookup(const std::string& name) const {
  auto found = index_.find(FoldedName(name));
  return found == index_.end() ? nullptr : &values_[found->second];
}

const RegValue& RegistryKey::Find(const std::string& name) const {
  CheckReadable();
  if (const RegValue* value = Lookup(name)) return *value;
  throw GetFailed(name);
}

bool RegistryKey::ValueExists(const std::string& name) const {
  CheckReadable();
  return Lookup(name) != nullptr;
}

int RegistryKey::ValueLine(const std::string& name) const {
  CheckReadable();
  const RegValue* value = Lookup(name);
  return value == nullptr ? 0 : value->line;
}

RegDataType RegistryKey::GetDataType(const std::string& name) const {
  // Find throws GetFailed for a missing value; types other than these four report Unknown.
  switch (Find(name).type) {
    case kRegSz:
      return RegDataType::String;
    case kRegExpandSz:
      return RegDataType::ExpandString;
    case kRegDword:
      return RegDataType::Integer;
    case kRegBinary:
      return RegDataType::Binary;
    default:
      return RegDataType::Unknown;
  }
}

std::string RegistryKey::ReadString(const std::string& name) const {
  const RegValue& v = Find(name);
  if (v.type != kRegSz && v.type != kRegExpandSz) {
    throw ValueError(v, InvalidType(name), WrongType(v, "text"));
  }
  std::size_t size = v.data.size();
  // Only one trailing zero is dropped: "ab\0" gives "ab", and a text without a terminator comes
  // back whole.
  if (size > 0 && v.data.back() == 0) --size;
  return std::string(reinterpret_cast<const char*>(v.data.data()), size);
}

std::int32_t RegistryKey::ReadInteger(const std::string& name) const {
  const RegValue& v = Find(name);
  if (v.type != kRegDword) {
    throw ValueError(v, InvalidType(name), WrongType(v, "a number (dword:)"));
  }
  // A dword: value of another size passes the type check, so its byte count gets its own message.
  if (v.data.size() != 4) {
    throw ValueError(v, GetFailed(name).what(),
                     "\"" + v.name + "\" holds " + std::to_string(v.data.size()) +
                         " bytes where a number (dword:) needs 4");
  }
  // Going through uint32 keeps the sign: FF FF FF FF gives -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(FromLittleEndian(v.data)));
}

double RegistryKey::ReadFloat(const std::string& name) const {
  const RegValue& v = Find(name);
  // Unlike ReadInteger, a binary value of the wrong size is reported as a wrong type.
  if (v.type != kRegBinary || v.data.size() != 8) {
    throw ValueError(v, InvalidType(name), WrongType(v, "a number of 8 bytes (hex:)"));
  }
  return std::bit_cast<double>(FromLittleEndian(v.data));
}

std::vector<std::string> RegistryKey::GetValueNames() const {
  CheckReadable();
  std::vector<std::string> names;
  names.reserve(values_.size());
  for (const RegValue& v : values_) names.push_back(v.name);
  return names;
}

// Rejects a name before anything changes, so a failed write leaves the key as it was.
void RegistryKey::Set(RegValue value) {
  CheckOpen();
  if (!IsStorableName(value.name)) throw SetFailed(value.name);
  // A new name is appended at position values_.size(); an existing one keeps its place and
  // spelling, and its line becomes 0 because it no longer matches the file.
  auto [entry, added] = index_.try_emplace(FoldedName(value.name), values_.size());
  if (added) {
    values_.push_back(value);
  } else {
    RegValue& existing = values_[entry->second];
    existing.type = value.type;
    existing.data = value.data;
    existing.line = 0;
  }
  // Every write is recorded, repeats included; Close replays them in order, so the last one wins.
  changes_.push_back(Change{false, std::move(value)});
}

void RegistryKey::WriteString(const std::string& name, const std::string& value) {
  Set(RegValue{name, kRegSz, TextData(value)});
}

void RegistryKey::WriteExpandString(const std::string& name, const std::string& value) {
  Set(RegValue{name, kRegExpandSz, TextData(value)});
}

void RegistryKey::WriteInteger(const std::string& name, std::int32_t value) {
  Set(RegValue{name, kRegDword, LittleEndian(static_cast<std::uint32_t>(value), 4)});
}

void RegistryKey::WriteFloat(const std::string& name, double value) {
  Set(RegValue{name, kRegBinary, LittleEndian(std::bit_cast<std::uint64_t>(value), 8)});
}

// Only the caller's name is kept in the Change; Close ignores its type and data.
bool RegistryKey::DeleteValue(const std::string& name) {
  CheckOpen();
  auto found = index_.find(FoldedName(name));
  if (found == index_.end()) return false;
  // Erasing shifts every later position by one, hence the full reindex.
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(found->second));
  IndexValues();
  changes_.push_back(Change{true, RegValue{name, kRegSz, {}}});
  return true;
}

// open_ is cleared first, so the key ends closed even when Update throws, and a second Close
// returns at once.
void RegistryKey::Close() {
  if (!open_) return;
  open_ = false;
  // A closed key has no use for the file's reading, which may be large.
  const std::shared_ptr<const RegReading> reading = std::move(reading_);
  // Nothing to write: no changes and the section already existed.
  if (changes_.empty() && !create_) return;
  try {
    file_.Update(
        [&](RegDocument& doc, bool damaged) {
          // Creating an empty key is not worth replacing a damaged file for;
          // the first real write will do that.
          if (damaged && changes_.empty()) return false;
          RegSection* section = doc.FindSection(section_);
          if (section == nullptr) {
            doc.sections.push_back(RegSection{section_, {}});
            section = &doc.sections.back();
          } else if (changes_.empty()) {
            return false;
          }
          // Replayed against the current document rather than values_, so values written by others
          // since opening stay.
          for (const Change& change : changes_) {
            auto& values = section->values;
            RegValue* existing = section->FindValue(change.value.name);
            if (change.remove) {
              // The pointer difference gives the position to erase.
              if (existing != nullptr) values.erase(values.begin() + (existing - values.data()));
            } else if (existing != nullptr) {
              // An existing value keeps its place and the spelling of its name.
              existing->type = change.value.type;
              existing->data = change.value.data;
            } else {
              values.push_back(change.value);
            }
          }
          return true;
        },
        reading);
  } catch (const std::exception& e) {
    if (changes_.empty()) {
      throw std::runtime_error("Failed to create the registry key '" + path_ + "': " + e.what());
    }
    throw std::runtime_error(std::string(SetFailed(changes_.front().value.name).what()) + ": " +
                             e.what());
  }
}

}  // namespace kestrava::settings
