#pragma once

// Where the main window keeps its settings and the chosen games between
// runs: two registry keys under the current user, read at start-up and
// written at close. The values of the settings key and their rules are
// declared in settings_schema.cpp.

#include <exception>
#include <string>
#include <vector>

#include "settings/registry.h"
#include "settings/stored_settings.h"

namespace kestrava::crypto {
class Blowfish;
}

namespace kestrava::settings {

inline constexpr const char* kSettingsKey = "\\Software\\Tallowmere\\Kestrava";
inline constexpr const char* kGamesKey = "\\Software\\Tallowmere\\Kestrava\\Games";

// The last entry of the game selector and of GameIds; choosing it opens the
// game list dialog.
inline constexpr const char* kAddRemoveGames = "Add/Remove games";
// Pass phrase of the stored game identifiers.
inline constexpr const char* kGameIdPassPhrase = "plume";
// The saved password's pass phrase is the user name followed by this.
inline constexpr const char* kPasswordPassPhraseTail = "7D04B2E9C1F3A58B6E0";

// Replaces `names` and `ids` with the chosen games in enumeration order,
// each list followed by "Add/Remove games". An error (a damaged file, a
// stored identifier that does not decrypt) is thrown after the lists are
// left parallel and ending in "Add/Remove games", holding the games read
// before it, so the user can still reach the game list dialog. A damaged
// file is copied aside first, as ReadSettings does.
void LoadGameList(Registry& registry, crypto::Blowfish& cipher, std::vector<std::string>& names,
                  std::vector<std::string>& ids);

// What start-up finds in the settings key. Reading stops at the first value
// it cannot read (a wrong type, a damaged file, a stored password that does
// not decrypt); `values` then holds the values read before it and `error`
// the reason, so the window can restore those and then report the error,
// just as if it had restored each value the moment it was read. A damaged
// file or a value of the wrong type is a SettingsFileError; for a damaged
// file a copy has been kept aside by then, and the error says where.
struct SettingsRead {
  StoredSettings values;
  std::exception_ptr error;
  // The names of the values reading did not settle: the one it stopped at
  // and all it would have read after it. Empty when it read them all.
  std::vector<std::string> unread;
};

// The names of all the values start-up reads, in the order it reads them:
// what is unread before it has run.
std::vector<std::string> RestoredValueNames();

// Start-up: the picture number always, the rest only when the stored save
// flag ticks "Save Settings on Exit?". A stored password is decrypted with
// the user name restored just before it, or, when none is stored,
// `shownUserName`, the one the window shows.
SettingsRead ReadSettings(Registry& registry, crypto::Blowfish& cipher,
                          const std::string& shownUserName);

// What close must not write over after a start-up that did not read every
// value: the window never showed those, so its controls hold nothing of the
// user's for them.
struct UnreadSettings {
  std::vector<std::string> names;  // SettingsRead::unread, or all when reading never ran
  // The window's values when start-up ended. An unread value whose control
  // the user changed since is written after all: that is the user's value.
  StoredSettings shownAfterStartUp;
};

// Close: writes the window's values when `values.saveOnExit` is true,
// otherwise the defaults; the picture number and the version always. A
// value `values` does not hold is written as its default, or not at all
// when it has none. Values `unread` names stay as the file holds them,
// unless the window's value changed since start-up (the password only
// together with the user name it is encrypted under); when nothing else is
// written, neither are the values that are only ever written.
void WriteSettings(Registry& registry, crypto::Blowfish& cipher, const StoredSettings& values,
                   const UnreadSettings& unread = {});

}  // namespace kestrava::settings
