/*
 * Reads and writes the settings key and the games key, using the schema table to drive each value.
 * ReadSettings walks the rows in restore-step order and stops at the first value it cannot read.
 * It then reports every name it did not settle, which WriteSettings later uses to leave those
 * values as the file holds them. WriteSettings walks the rows in file order and chooses, for each
 * row, the window's value, the default or nothing. The password is encrypted under a pass phrase
 * built from the user name, so the two are restored in order and written together. Any error that
 * says the whole file is damaged is replaced by a copy carrying the path of a kept backup, or the
 * reason none could be kept.
 */
#include "settings/settings_store.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <variant>

#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "settings/settings_error.h"
#include "settings/settings_schema.h"

namespace kestrava::settings {

namespace {

// An empty user name gives a pass phrase of the tail alone.
std::string PasswordPassPhrase(const std::string& user) {
  return user + kPasswordPassPhraseTail;
}

// T must match the row's kind: std::get throws std::bad_variant_access when the field holds
// another member type or none.
template <class T>
std::optional<T>& FieldOf(const StoredValue& row, StoredSettings& values) {
  return values.*std::get<Field<T>>(row.field);
}

template <class T>
const std::optional<T>& FieldOf(const StoredValue& row, const StoredSettings& values) {
  return values.*std::get<Field<T>>(row.field);
}

// Rows with step 0 (Nobrit, ver) are dropped. The nonzero steps are all distinct, so the order is
// fixed: hist (1), Save (2), User (3), and so on up to NoSend (12).
std::vector<const StoredValue*> RestoreOrder() {
  std::vector<const StoredValue*> rows;
  for (const StoredValue& row : SettingsSchema()) {
    if (row.restoreStep > 0) rows.push_back(&row);
  }
  std::sort(rows.begin(), rows.end(), [](const StoredValue* a, const StoredValue* b) {
    return a->restoreStep < b->restoreStep;
  });
  return rows;
}

// A damaged file is copied aside the moment the user is told about it, so
// that the warning can say where everything the file held is safe.
std::exception_ptr WithBackup(const Registry& registry, std::exception_ptr error) {
  // The error is rethrown only to learn its type. Any error other than a Damaged SettingsFileError
  // is returned unchanged.
  try {
    std::rethrow_exception(error);
  } catch (const SettingsFileError& fileError) {
    if (fileError.GetKind() != SettingsFileError::Kind::Damaged) return error;
    SettingsFileError told = fileError;
    // A failure to keep the copy becomes text inside the error instead of replacing it, so the
    // user still learns what is wrong with the file.
    try {
      told.SetBackup(registry.KeepDamagedCopy());
    } catch (const std::exception& failure) {
      told.SetBackupFailure(failure.what());
    }
    return std::make_exception_ptr(told);
  } catch (...) {
    return error;
  }
}

void Restore(const RegistryKey& key, const StoredValue& row, crypto::Blowfish& cipher,
             const std::string& shownUserName, StoredSettings& values) {
  // Each case writes only its own field. A value the file lacks never reaches here, so its field
  // stays empty.
  switch (row.kind) {
    case StoredKind::Text:
      FieldOf<std::string>(row, values) = key.ReadString(row.name);
      break;
    case StoredKind::Flag:
      // Anything but "Y" leaves the box as it is, also "N".
      if (key.ReadString(row.name) == "Y") FieldOf<bool>(row, values) = true;
      break;
    case StoredKind::Password: {
      // The user name just restored is part of the pass phrase.
      const std::string& user = values.userName ? *values.userName : shownUserName;
      FieldOf<std::string>(row, values) =
          crypto::DecryptText(cipher, key.ReadString(row.name), PasswordPassPhrase(user));
      break;
    }
    // For example, qual 90 becomes 75, bri -200 becomes -125, and hi 300 becomes 414. gameIndex
    // has no clamp.
    case StoredKind::Integer: {
      std::int32_t number = key.ReadInteger(row.name);
      if (row.clamp) number = std::clamp(number, row.clamp->min, row.clamp->max);
      FieldOf<int>(row, values) = number;
      break;
    }
    case StoredKind::Float:
      // No float is the window's; the version is only written.
      break;
  }
}

// A row whose fallback is empty, such as hist, is written not at all.
void WriteDefault(RegistryKey& key, const StoredValue& row) {
  if (const auto* text = std::get_if<const char*>(&row.fallback)) {
    key.WriteString(row.name, *text);
  } else if (const auto* number = std::get_if<std::int32_t>(&row.fallback)) {
    key.WriteInteger(row.name, *number);
  } else if (const auto* real = std::get_if<double>(&row.fallback)) {
    key.WriteFloat(row.name, *real);
  }
}

// The window's value for the row differs between the two.
bool FieldDiffers(const StoredValue& row, const StoredSettings& a, const StoredSettings& b) {
  // A row with no window field never counts as changed.
  return std::visit(
      [&](const auto& field) {
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, std::monostate>) {
          return false;
        } else {
          return a.*field != b.*field;
        }
      },
      row.field);
}

// Unread names come from the schema's own spellings, so an exact comparison finds them.
bool Contains(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Throws std::logic_error for a name that is not in the table.
const StoredValue& RowNamed(std::string_view name) {
  for (const StoredValue& row : SettingsSchema()) {
    if (name == row.name) return row;
  }
  throw std::logic_error("no stored value \"" + std::string(name) + "\"");
}

// An empty field falls through to the row's default. Password encryption uses the window's user
// name, or an empty one when the window supplies none.
void WriteWindowValue(RegistryKey& key, const StoredValue& row, crypto::Blowfish& cipher,
                      const StoredSettings& values) {
  switch (row.kind) {
    case StoredKind::Text:
      if (const auto& text = FieldOf<std::string>(row, values)) {
        return key.WriteString(row.name, *text);
      }
      break;
    case StoredKind::Flag:
      if (const auto& ticked = FieldOf<bool>(row, values)) {
        return key.WriteString(row.name, *ticked ? "Y" : "N");
      }
      break;
    case StoredKind::Password:
      if (const auto& password = FieldOf<std::string>(row, values)) {
        const std::string user = values.userName.value_or("");
        return key.WriteString(row.name,
                               crypto::EncryptText(cipher, *password, PasswordPassPhrase(user)));
      }
      break;
    case StoredKind::Integer:
      if (const auto& number = FieldOf<int>(row, values)) {
        return key.WriteInteger(row.name, *number);
      }
      break;
    case StoredKind::Float:
      break;
  }
  WriteDefault(key, row);
}

}  // namespace

// Both lists are emptied first, so each call starts them afresh.
void LoadGameList(Registry& registry, crypto::Blowfish& cipher, std::vector<std::string>& names,
                  std::vector<std::string>& ids) {
  names.clear();
  ids.clear();
  try {
    RegistryKey key = registry.OpenKey(kGamesKey, true);
    for (const std::string& name : key.GetValueNames()) {
      // The identifier first: a name without its identifier would pair the
      // selector's items with the wrong games.
      std::string id = crypto::DecryptText(cipher, key.ReadString(name), kGameIdPassPhrase);
      names.push_back(name);
      ids.push_back(std::move(id));
    }
    key.Close();
  } catch (...) {
    // Both lists get one entry per game before the marker, so they stay parallel; the identifier
    // is decrypted before either push.
    names.push_back(kAddRemoveGames);
    ids.push_back(kAddRemoveGames);
    std::rethrow_exception(WithBackup(registry, std::current_exception()));
  }
  names.push_back(kAddRemoveGames);
  ids.push_back(kAddRemoveGames);
}

std::vector<std::string> RestoredValueNames() {
  std::vector<std::string> names;
  for (const StoredValue* row : RestoreOrder()) names.push_back(row->name);
  return names;
}

// `next` lives outside the try block. After a throw it still points at the row that failed, and
// every row from there on is reported as unread.
SettingsRead ReadSettings(Registry& registry, crypto::Blowfish& cipher,
                          const std::string& shownUserName) {
  SettingsRead read;
  const std::vector<const StoredValue*> order = RestoreOrder();
  std::size_t next = 0;  // the first value not yet settled
  try {
    RegistryKey key = registry.OpenKey(kSettingsKey, true);
    for (; next < order.size(); ++next) {
      const StoredValue* row = order[next];
      // The save flag comes before the values it gates.
      const bool saved = read.values.saveOnExit.value_or(false);
      // A skipped row still advances `next`, so it counts as settled. When the save flag is "N",
      // only hist and Save are read, and unread ends up empty.
      if (row->written == Written::WhenSaved && !saved) continue;
      if (key.ValueExists(row->name)) Restore(key, *row, cipher, shownUserName, read.values);
    }
    key.Close();
  } catch (...) {
    // For example, if qual holds text, reading stops at step 6. unread then becomes qual, bri, hi,
    // wi, pw, SCap and NoSend.
    read.error = WithBackup(registry, std::current_exception());
  }
  for (; next < order.size(); ++next) read.unread.push_back(order[next]->name);
  return read;
}

void WriteSettings(Registry& registry, crypto::Blowfish& cipher, const StoredSettings& values,
                   const UnreadSettings& unread) {
  // This comes from the window's value even when the Save row itself is left as the file holds it.
  const bool saved = values.saveOnExit.value_or(false);
  // A value start-up did not read stays as the file has it, unless the
  // user changed its control since.
  auto leftAlone = [&](const StoredValue& row) {
    return row.restoreStep > 0 && Contains(unread.names, row.name) &&
           !FieldDiffers(row, values, unread.shownAfterStartUp);
  };
  const bool userNameLeftAlone = leftAlone(RowNamed("User"));
  std::vector<const StoredValue*> rows;
  bool windowValues = false;  // a value of the window is among them
  for (const StoredValue& row : SettingsSchema()) {
    if (leftAlone(row)) continue;
    // Under another user name the password would not decrypt; both go
    // together, or it stays as it was.
    if (row.kind == StoredKind::Password && userNameLeftAlone) continue;
    rows.push_back(&row);
    windowValues = windowValues || !std::holds_alternative<std::monostate>(row.field);
  }
  // For example, when reading never ran and no control changed, only Nobrit and ver remain. In
  // that case the key is not even opened.
  if (!windowValues && !unread.names.empty()) return;

  RegistryKey key = registry.OpenKey(kSettingsKey, true);
  for (const StoredValue* rowPointer : rows) {
    const StoredValue& row = *rowPointer;
    switch (row.written) {
      case Written::Always:
        WriteWindowValue(key, row, cipher, values);
        break;
      case Written::WhenSaved:
        if (saved) {
          WriteWindowValue(key, row, cipher, values);
        } else {
          // The default is written as it stands. For pw that is the empty string, not encrypted;
          // for hi it is 414.
          WriteDefault(key, row);
        }
        break;
      case Written::WhenNotSaved:
        // Nobrit appears in the file only when settings are not saved.
        if (!saved) WriteDefault(key, row);
        break;
      case Written::Constant:
        WriteDefault(key, row);
        break;
    }
  }
  key.Close();
}

}  // namespace kestrava::settings
