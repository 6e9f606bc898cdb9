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

constexpr std::string_view kHive = "HKEY_CURRENT_USER";

std::runtime_error InvalidType(const std::string& name) {
  return std::runtime_error("Invalid data type for '" + name + "'");
}

std::runtime_error GetFailed(const std::string& name) {
  return std::runtime_error("Failed to get data for '" + name + "'");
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

std::vector<std::uint8_t> TextData(const std::string& text) {
  std::vector<std::uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

std::vector<std::uint8_t> LittleEndian(std::uint64_t n, int bytes) {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return data;
}

std::uint64_t FromLittleEndian(const std::vector<std::uint8_t>& data) {
  std::uint64_t n = 0;
  for (std::size_t i = data.size(); i-- > 0;) n = n << 8 | data[i];
  return n;
}

}  // namespace

std::filesystem::path DefaultRegistryPath() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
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
  RegDocument doc;
  std::string damage;
  try {
    doc = file_.Load();
  } catch (const RegFileDamaged& e) {
    damage = e.what();
  }
  const RegSection* found = doc.FindSection(section);
  if (found == nullptr && damage.empty() && !canCreate) {
    throw std::runtime_error("Registry key '" + path + "' does not exist in " +
                             file_.Path().string());
  }
  std::vector<RegValue> values;
  if (found != nullptr) values = found->values;
  return RegistryKey(file_, std::move(section), path, found == nullptr && canCreate,
                     std::move(values), std::move(damage));
}

bool Registry::KeyExists(const std::string& path) const {
  try {
    return file_.Load().FindSection(SectionName(path)) != nullptr;
  } catch (const RegFileDamaged&) {
    return false;
  }
}

RegistryKey::RegistryKey(RegistryFile file, std::string section, std::string path, bool create,
                         std::vector<RegValue> values, std::string damage)
    : file_(std::move(file)),
      section_(std::move(section)),
      path_(std::move(path)),
      create_(create),
      open_(true),
      values_(std::move(values)),
      damage_(std::move(damage)) {}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : file_(std::move(other.file_)),
      section_(std::move(other.section_)),
      path_(std::move(other.path_)),
      create_(other.create_),
      open_(std::exchange(other.open_, false)),
      values_(std::move(other.values_)),
      changes_(std::move(other.changes_)),
      damage_(std::move(other.damage_)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  if (this != &other) {
    CloseQuietly();
    file_ = std::move(other.file_);
    section_ = std::move(other.section_);
    path_ = std::move(other.path_);
    create_ = other.create_;
    open_ = std::exchange(other.open_, false);
    values_ = std::move(other.values_);
    changes_ = std::move(other.changes_);
    damage_ = std::move(other.damage_);
  }
  return *this;
}

RegistryKey::~RegistryKey() {
  CloseQuietly();
}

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

void RegistryKey::CheckReadable() const {
  CheckOpen();
  if (!damage_.empty()) throw std::runtime_error(damage_);
}

const RegValue& RegistryKey::Find(const std::string& name) const {
  CheckReadable();
  for (const RegValue& v : values_) {
    if (EqualsIgnoreCase(v.name, name)) return v;
  }
  throw GetFailed(name);
}

bool RegistryKey::ValueExists(const std::string& name) const {
  CheckReadable();
  for (const RegValue& v : values_) {
    if (EqualsIgnoreCase(v.name, name)) return true;
  }
  return false;
}

RegDataType RegistryKey::GetDataType(const std::string& name) const {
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
  if (v.type != kRegSz && v.type != kRegExpandSz) throw InvalidType(name);
  std::size_t size = v.data.size();
  if (size > 0 && v.data.back() == 0) --size;
  return std::string(reinterpret_cast<const char*>(v.data.data()), size);
}

std::int32_t RegistryKey::ReadInteger(const std::string& name) const {
  const RegValue& v = Find(name);
  if (v.type != kRegDword) throw InvalidType(name);
  if (v.data.size() != 4) throw GetFailed(name);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(FromLittleEndian(v.data)));
}

double RegistryKey::ReadFloat(const std::string& name) const {
  const RegValue& v = Find(name);
  if (v.type != kRegBinary || v.data.size() != 8) throw InvalidType(name);
  return std::bit_cast<double>(FromLittleEndian(v.data));
}

std::vector<std::string> RegistryKey::GetValueNames() const {
  CheckReadable();
  std::vector<std::string> names;
  names.reserve(values_.size());
  for (const RegValue& v : values_) names.push_back(v.name);
  return names;
}

void RegistryKey::Set(RegValue value) {
  CheckOpen();
  if (!IsStorableName(value.name)) throw SetFailed(value.name);
  bool found = false;
  for (RegValue& v : values_) {
    if (EqualsIgnoreCase(v.name, value.name)) {
      v.type = value.type;
      v.data = value.data;
      found = true;
      break;
    }
  }
  if (!found) values_.push_back(value);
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

bool RegistryKey::DeleteValue(const std::string& name) {
  CheckOpen();
  for (auto it = values_.begin(); it != values_.end(); ++it) {
    if (EqualsIgnoreCase(it->name, name)) {
      values_.erase(it);
      changes_.push_back(Change{true, RegValue{name, kRegSz, {}}});
      return true;
    }
  }
  return false;
}

void RegistryKey::Close() {
  if (!open_) return;
  open_ = false;
  if (changes_.empty() && !create_) return;
  try {
    file_.Update([&](RegDocument& doc, bool damaged) {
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
      for (const Change& change : changes_) {
        auto& values = section->values;
        RegValue* existing = section->FindValue(change.value.name);
        if (change.remove) {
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
    });
  } catch (const std::exception& e) {
    if (changes_.empty()) {
      throw std::runtime_error("Failed to create the registry key '" + path_ + "': " + e.what());
    }
    throw std::runtime_error(std::string(SetFailed(changes_.front().value.name).what()) + ": " +
                             e.what());
  }
}

}  // namespace kestrava::settings
