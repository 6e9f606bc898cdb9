#include "settings/settings_store.h"

#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "settings/stored_settings.h"
#include "settings/version.h"

namespace kestrava::settings {

namespace {

std::string PasswordPassPhrase(const std::string& user) {
  return user + kPasswordPassPhraseTail;
}

const char* YesNo(bool ticked) {
  return ticked ? "Y" : "N";
}

}  // namespace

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
    names.push_back(kAddRemoveGames);
    ids.push_back(kAddRemoveGames);
    throw;
  }
  names.push_back(kAddRemoveGames);
  ids.push_back(kAddRemoveGames);
}

void ReadSettings(Registry& registry, crypto::Blowfish& cipher, SettingsForm& form) {
  RegistryKey key = registry.OpenKey(kSettingsKey, true);
  if (key.ValueExists("hist")) form.SetPictureNumber(key.ReadInteger("hist"));
  if (key.ValueExists("Save") && key.ReadString("Save") == "Y") {
    form.SetSaveOnExit(true);
    if (key.ValueExists("User")) form.SetUser(key.ReadString("User"));
    if (key.ValueExists("msg")) form.SetMessage(key.ReadString("msg"));
    if (key.ValueExists("game")) form.SelectGame(key.ReadInteger("game"));
    if (key.ValueExists("qual")) form.SetQuality(key.ReadInteger("qual"));
    if (key.ValueExists("bri")) form.SetBrightness(key.ReadInteger("bri"));
    if (key.ValueExists("hi")) form.SetWindowHeight(key.ReadInteger("hi"));
    if (key.ValueExists("wi")) form.SetWindowWidth(key.ReadInteger("wi"));
    if (key.ValueExists("pw")) {
      // The user name just restored is part of the pass phrase.
      form.SetPassword(
          crypto::DecryptText(cipher, key.ReadString("pw"), PasswordPassPhrase(form.User())));
    }
    if (key.ValueExists("SCap") && key.ReadString("SCap") == "Y") form.SetCaptureMode(true);
    if (key.ValueExists("NoSend") && key.ReadString("NoSend") == "Y") form.SetNoSend(true);
  }
  key.Close();
}

void WriteSettings(Registry& registry, crypto::Blowfish& cipher, const SettingsForm& form) {
  RegistryKey key = registry.OpenKey(kSettingsKey, true);
  if (form.SaveOnExit()) {
    key.WriteString("Save", "Y");
    key.WriteString("SCap", YesNo(form.CaptureMode()));
    key.WriteString("NoSend", YesNo(form.NoSend()));
    key.WriteString("User", form.User());
    key.WriteString("msg", form.Message());
    key.WriteString("pw",
                    crypto::EncryptText(cipher, form.Password(), PasswordPassPhrase(form.User())));
    key.WriteInteger("game", form.GameIndex());
    key.WriteInteger("qual", form.Quality());
    key.WriteInteger("bri", form.Brightness());
    key.WriteInteger("hi", form.WindowHeight());
    key.WriteInteger("wi", form.WindowWidth());
  } else {
    key.WriteString("Save", "N");
    key.WriteString("SCap", "N");
    key.WriteString("NoSend", "N");
    key.WriteString("Nobrit", "N");
    key.WriteString("User", "");
    key.WriteString("msg", "");
    key.WriteString("pw", "");
    key.WriteInteger("game", 0);
    key.WriteInteger("qual", kDefaultQuality);
    key.WriteInteger("bri", 0);
    key.WriteInteger("hi", kMinWindowHeight);
    key.WriteInteger("wi", kMinWindowWidth);
  }
  key.WriteInteger("hist", form.PictureNumber());
  key.WriteFloat("ver", kVersion);
  key.Close();
}

}  // namespace kestrava::settings
