#pragma once

// The values of the settings key, each declared once: its name in the file,
// how it is stored, the field of StoredSettings it carries, when close
// writes it and what it writes when the window's value is not kept, the
// range a restored number is clamped to, and where start-up restores it.
// Reading and writing the key go through this table only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "settings/stored_settings.h"

namespace kestrava::settings {

enum class StoredKind {
  Text,      // REG_SZ, as typed
  Flag,      // REG_SZ "Y" or "N"; on reading only the exact "Y" ticks the box
  Password,  // REG_SZ, encrypted under the user name's pass phrase
  Integer,   // REG_DWORD
  Float,     // REG_BINARY of 8 bytes
};

// When close writes a value, and whether start-up reads it back.
enum class Written {
  Always,        // the window's value, saved or not; always restored
  WhenSaved,     // the window's value when "Save Settings on Exit?" is ticked, else the
                 // default; restored only when the stored save flag ticks the box
  WhenNotSaved,  // the default when the box is not ticked, else nothing; never restored
  Constant,      // the default, always; never restored
};

template <class T>
using Field = std::optional<T> StoredSettings::*;

// A value as the file holds it: text, integer or float.
using StoredDefault = std::variant<std::monostate, const char*, std::int32_t, double>;

struct IntRange {
  std::int32_t min;
  std::int32_t max;
};

struct StoredValue {
  const char* name;  // matched without regard to case
  StoredKind kind;
  // The window's value; none for a value only the file has.
  std::variant<std::monostate, Field<bool>, Field<int>, Field<std::string>> field;
  Written written;
  // Written as it stands (not encrypted, not turned into "Y"/"N"); none
  // when the window always supplies the value.
  StoredDefault fallback;
  std::optional<IntRange> clamp;  // a restored integer is clamped into it
  // Start-up restores the values in ascending order, the order StoredSettings
  // lists its fields in; 0 for a value that is never read.
  int restoreStep = 0;
};

// In file order, which is the order close writes them in.
std::span<const StoredValue> SettingsSchema();

}  // namespace kestrava::settings
