#pragma once

// Where the main window keeps its settings and the chosen games between
// runs: two registry keys under the current user, read at start-up and
// written at close.

#include <string>
#include <vector>

#include "settings/registry.h"
#include "settings/settings_form.h"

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
// before it, so the user can still reach the game list dialog.
void LoadGameList(Registry& registry, crypto::Blowfish& cipher, std::vector<std::string>& names,
                  std::vector<std::string>& ids);

// Start-up: restores "hist" always, the rest only when "Save" is "Y".
void ReadSettings(Registry& registry, crypto::Blowfish& cipher, SettingsForm& form);

// Close: writes the form's values when "Save Settings on Exit?" is ticked,
// otherwise "N", empty texts and the defaults; "hist" and "ver" always.
void WriteSettings(Registry& registry, crypto::Blowfish& cipher, const SettingsForm& form);

}  // namespace kestrava::settings
