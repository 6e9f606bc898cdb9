#pragma once

// The current user's registry, kept in one REGEDIT4 file. A key is opened,
// read and changed, then closed; its changes reach the file when it closes
// (also when an exception unwinds past it), in one atomic replace that
// applies only this key's own sets and deletes to the file as it is then,
// so other keys and other instances keep their values.
//
// Errors are std::runtime_error with the registry's texts:
//   "Invalid data type for '<name>'"  the value has another type
//   "Failed to get data for '<name>'" the value is missing or its data is unusable
//   "Failed to set data for '<name>'" the value cannot be stored (a name with
//                                     control bytes) or the file cannot be written;
//                                     then ": <file>: <cause>" follows
// A damaged file makes every read of a key raise "<file> line <n>: <reason>";
// writes still succeed and replace it, after a copy is kept aside, so a
// damaged file never blocks saving for good. The errors that the file's
// content causes (a damaged file, a value of the wrong type or size) are
// SettingsFileError, which also says on which line and what is wrong.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "settings/regedit_format.h"
#include "settings/registry_file.h"
#include "settings/settings_error.h"

namespace kestrava::settings {

// $XDG_CONFIG_HOME/kestrava/registry.reg, or ~/.config/kestrava/registry.reg
// when the variable is unset, empty or not an absolute path.
std::filesystem::path DefaultRegistryPath();

enum class RegDataType { Unknown, String, ExpandString, Integer, Binary };

class RegistryKey;

class Registry {
 public:
  // `sync` flushes the files written; see SyncFile.
  explicit Registry(std::filesystem::path file, SyncFile sync = {})
      : file_(std::move(file), std::move(sync)) {}

  const std::filesystem::path& FilePath() const { return file_.Path(); }

  // While the result lives, the keys opened share one reading of the file
  // for as long as its bytes stay the same: an operation that opens several
  // keys parses the file once.
  RegistryFile::ReadingHold HoldReading() const { return RegistryFile::ReadingHold(file_); }

  // Keeps a copy of a damaged file aside and returns its path (an earlier
  // copy of the same bytes counts); empty when the file is not damaged.
  // Throws std::runtime_error when no copy can be made.
  std::filesystem::path KeepDamagedCopy() const { return file_.KeepDamagedCopy(); }

  // `path` is a key under HKEY_CURRENT_USER, "\Software\Tallowmere\Kestrava".
  // With canCreate the key is created when missing (it is written to the
  // file when the key closes); without it a missing key throws. Throws when
  // the file cannot be read; a damaged file is reported by the reads.
  RegistryKey OpenKey(const std::string& path, bool canCreate);
  // False also for a damaged file.
  bool KeyExists(const std::string& path) const;

 private:
  RegistryFile file_;
};

class RegistryKey {
 public:
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  // Closes the key; an error is reported on stderr, never thrown. Call
  // Close() on the normal path to see write errors.
  ~RegistryKey();

  bool ValueExists(const std::string& name) const;
  RegDataType GetDataType(const std::string& name) const;
  // REG_SZ or REG_EXPAND_SZ (not expanded), without the terminating zero.
  std::string ReadString(const std::string& name) const;
  // REG_DWORD, 32-bit signed.
  std::int32_t ReadInteger(const std::string& name) const;
  // REG_BINARY of exactly 8 bytes: an IEEE 754 double, little-endian.
  double ReadFloat(const std::string& name) const;
  // Names in enumeration order, which is file order; new values come last.
  std::vector<std::string> GetValueNames() const;
  // The line of the file the value stands on; 0 for a value that is missing
  // or not from the file.
  int ValueLine(const std::string& name) const;
  const std::filesystem::path& FilePath() const { return file_.Path(); }

  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteFloat(const std::string& name, double value);
  // True when the value existed; a missing value is no error.
  bool DeleteValue(const std::string& name);

  // Writes this key's changes to the file. Afterwards the key can no longer
  // be used; closing again does nothing.
  void Close();

 private:
  friend class Registry;
  struct Change {
    bool remove = false;
    RegValue value;  // for a removal only the name counts
  };

  RegistryKey(RegistryFile file, std::string section, std::string path, bool create,
              std::shared_ptr<const RegReading> reading);
  const RegValue& Find(const std::string& name) const;
  const RegValue* Lookup(const std::string& name) const;
  void IndexValues();
  void CloseQuietly() noexcept;
  void CheckOpen() const;
  void CheckReadable() const;
  SettingsFileError ValueError(const RegValue& value, const std::string& message,
                               const std::string& problem) const;
  void Set(RegValue value);

  RegistryFile file_;
  std::string section_;  // "HKEY_CURRENT_USER\..."
  std::string path_;     // as the caller named it, for messages
  bool create_ = false;  // the section was missing at opening
  bool open_ = false;
  // The file as the key was opened on it; closing reuses it when the file
  // has not changed since.
  std::shared_ptr<const RegReading> reading_;
  std::vector<RegValue> values_;  // the section as the file had it, with our changes
  // Folded names to positions in values_, so that a large key finds each
  // value at once.
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<Change> changes_;  // in the order made
};

}  // namespace kestrava::settings
