// Reading and writing the main window's settings and the chosen games, on
// a real settings file and the real cipher.

#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <functional>

#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "support/settings/fake_settings_form.h"
#include "support/settings/temp_registry.h"

namespace kestrava::settings {
namespace {

using Calls = std::vector<std::string>;
const std::string kSection = "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\r\n";

class SettingsStoreTest : public TempRegistryTest {
 protected:
  // The settings key holding exactly these value lines.
  void WriteSettingsFile(const std::string& valueLines) {
    WriteFileText("REGEDIT4\r\n\r\n" + kSection + valueLines);
  }

  FakeSettingsForm ReadBack(int gameCount = 3) {
    FakeSettingsForm form(gameCount);
    Registry reg(path_);
    ReadSettings(reg, cipher_, form);
    return form;
  }

  std::string ErrorOfRead(FakeSettingsForm& form) {
    Registry reg(path_);
    try {
      ReadSettings(reg, cipher_, form);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(no error)";
  }

  // Stores a chosen game as the game list dialog does.
  void StoreGame(const std::string& name, const std::string& id) {
    Registry reg(path_);
    RegistryKey key = reg.OpenKey(kGamesKey, true);
    key.WriteString(name, crypto::EncryptText(cipher_, id, "plume"));
    key.Close();
  }

  crypto::Blowfish cipher_;
};

TEST_F(SettingsStoreTest, FirstStartCreatesBothKeysAndRestoresNothing) {
  Registry reg(path_);
  std::vector<std::string> names{"stale"}, ids{"stale", "more"};
  LoadGameList(reg, cipher_, names, ids);
  FakeSettingsForm form;
  ReadSettings(reg, cipher_, form);

  EXPECT_EQ(names, Calls{"Add/Remove games"});
  EXPECT_EQ(ids, Calls{"Add/Remove games"});
  EXPECT_EQ(form.calls, Calls{});
  EXPECT_EQ(form.PictureNumber(), 1);
  EXPECT_TRUE(form.SaveOnExit());
  EXPECT_TRUE(reg.KeyExists(kSettingsKey));
  EXPECT_TRUE(reg.KeyExists(kGamesKey));
}

TEST_F(SettingsStoreTest, TickedSaveRestoresEveryValueInOrder) {
  FakeSettingsForm saved(3);
  saved.picture = 4;
  saved.user = "Ann Lee";
  saved.message = "gg \"wp\"\r\nC:\\bye";
  saved.game = 2;
  saved.quality = 60;
  saved.brightness = -40;
  saved.height = 600;
  saved.width = 800;
  saved.password = "pa ss\"w\xC3\xA9";
  saved.captureMode = true;
  saved.noSend = true;
  {
    Registry reg(path_);
    WriteSettings(reg, cipher_, saved);
  }
  EXPECT_EQ(FileText().find("pa ss"), std::string::npos) << "password stored in the clear";

  FakeSettingsForm form = ReadBack();
  EXPECT_EQ(form.calls,
            (Calls{"SetPictureNumber(4)", "SetSaveOnExit(true)", "SetUser(Ann Lee)",
                   "SetMessage(gg \"wp\"\r\nC:\\bye)", "SelectGame(2)", "SetQuality(60)",
                   "SetBrightness(-40)", "SetWindowHeight(600)", "SetWindowWidth(800)",
                   "SetPassword(pa ss\"w\xC3\xA9)", "SetCaptureMode(true)", "SetNoSend(true)"}));

  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kSettingsKey, false);
  EXPECT_EQ(key.GetValueNames(), (Calls{"Save", "SCap", "NoSend", "User", "msg", "pw", "game",
                                        "qual", "bri", "hi", "wi", "hist", "ver"}));
  EXPECT_EQ(key.ReadFloat("ver"), 1.2);
  EXPECT_NE(FileText().find("\"ver\"=hex:33,33,33,33,33,33,f3,3f\r\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, UntickedOptionsAreSavedAsNo) {
  FakeSettingsForm saved;
  saved.user = "u";
  saved.captureMode = false;
  saved.noSend = false;
  {
    Registry reg(path_);
    WriteSettings(reg, cipher_, saved);
  }
  FakeSettingsForm form = ReadBack();
  EXPECT_FALSE(form.CaptureMode());
  EXPECT_FALSE(form.NoSend());
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kSettingsKey, false);
  EXPECT_EQ(key.ReadString("SCap"), "N");
  EXPECT_EQ(key.ReadString("NoSend"), "N");
  EXPECT_FALSE(key.ValueExists("Nobrit"));
}

TEST_F(SettingsStoreTest, UntickedSaveStoresDefaultsAndKeepsOnlyThePictureNumber) {
  FakeSettingsForm saved(3);
  saved.saveOnExit = false;
  saved.picture = 5;
  saved.user = "ann";
  saved.message = "hi";
  saved.password = "secret";
  saved.game = 1;
  saved.quality = 70;
  saved.brightness = 20;
  saved.height = 900;
  saved.width = 1200;
  saved.captureMode = true;
  saved.noSend = true;
  {
    Registry reg(path_);
    WriteSettings(reg, cipher_, saved);
  }
  EXPECT_EQ(FileText(), "REGEDIT4\r\n\r\n" + kSection +
                            "\"Save\"=\"N\"\r\n"
                            "\"SCap\"=\"N\"\r\n"
                            "\"NoSend\"=\"N\"\r\n"
                            "\"Nobrit\"=\"N\"\r\n"
                            "\"User\"=\"\"\r\n"
                            "\"msg\"=\"\"\r\n"
                            "\"pw\"=\"\"\r\n"
                            "\"game\"=dword:00000000\r\n"
                            "\"qual\"=dword:0000001e\r\n"
                            "\"bri\"=dword:00000000\r\n"
                            "\"hi\"=dword:0000019e\r\n"
                            "\"wi\"=dword:000001ef\r\n"
                            "\"hist\"=dword:00000005\r\n"
                            "\"ver\"=hex:33,33,33,33,33,33,f3,3f\r\n"
                            "\r\n");
  EXPECT_EQ(ReadBack().calls, Calls{"SetPictureNumber(5)"});
}

TEST_F(SettingsStoreTest, UntickingReplacesEarlierSavedValues) {
  FakeSettingsForm form;
  form.user = "ann";
  form.password = "secret";
  form.picture = 2;
  Registry reg(path_);
  WriteSettings(reg, cipher_, form);
  form.saveOnExit = false;
  form.picture = 3;
  WriteSettings(reg, cipher_, form);
  RegistryKey key = reg.OpenKey(kSettingsKey, false);
  EXPECT_EQ(key.ReadString("User"), "");
  EXPECT_EQ(key.ReadString("pw"), "");
  EXPECT_EQ(key.ReadInteger("hist"), 3);
  EXPECT_EQ(key.ReadString("Nobrit"), "N");
}

// Values out of range go to the controls unchanged; the controls clamp.
struct RestoreCase {
  const char* label;
  const char* line;
  const char* call;  // nullptr: the control is left alone
  std::function<int(const FakeSettingsForm&)> shown;
  int expected;
};

class SettingsRestore : public SettingsStoreTest,
                        public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(SettingsRestore, PassesTheStoredValueToTheControl) {
  WriteSettingsFile(std::string("\"Save\"=\"Y\"\r\n") + GetParam().line + "\r\n");
  FakeSettingsForm form = ReadBack(3);
  Calls expected{"SetSaveOnExit(true)"};
  if (GetParam().call != nullptr) expected.push_back(GetParam().call);
  EXPECT_EQ(form.calls, expected);
  EXPECT_EQ(GetParam().shown(form), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, SettingsRestore,
    ::testing::Values(RestoreCase{"quality_high", "\"qual\"=dword:00000064", "SetQuality(100)",
                                  &FakeSettingsForm::Quality, 75},
                      RestoreCase{"quality_low", "\"qual\"=dword:00000000", "SetQuality(0)",
                                  &FakeSettingsForm::Quality, 25},
                      RestoreCase{"brightness_low", "\"bri\"=dword:fffffe0c", "SetBrightness(-500)",
                                  &FakeSettingsForm::Brightness, -125},
                      RestoreCase{"game_past_end", "\"game\"=dword:00000007", "SelectGame(7)",
                                  &FakeSettingsForm::GameIndex, -1},
                      RestoreCase{"game_none", "\"game\"=dword:ffffffff", "SelectGame(-1)",
                                  &FakeSettingsForm::GameIndex, -1},
                      RestoreCase{"game_last", "\"game\"=dword:00000002", "SelectGame(2)",
                                  &FakeSettingsForm::GameIndex, 2},
                      RestoreCase{"height_small", "\"hi\"=dword:00000064", "SetWindowHeight(100)",
                                  &FakeSettingsForm::WindowHeight, 414},
                      RestoreCase{"width_small", "\"wi\"=dword:00000001", "SetWindowWidth(1)",
                                  &FakeSettingsForm::WindowWidth, 495},
                      RestoreCase{"capture_lower_y", "\"SCap\"=\"y\"", nullptr,
                                  &FakeSettingsForm::CaptureMode, 0},
                      RestoreCase{"capture_yes", "\"SCap\"=\"Y\"", "SetCaptureMode(true)",
                                  &FakeSettingsForm::CaptureMode, 1},
                      RestoreCase{"nosend_yes", "\"NoSend\"=\"Y\"", "SetNoSend(true)",
                                  &FakeSettingsForm::NoSend, 1}),
    [](const auto& p) { return std::string(p.param.label); });

// Only the exact text "Y" in "Save" restores the form.
class SaveGate : public SettingsStoreTest,
                 public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(SaveGate, RestoresOnlyForExactlyY) {
  WriteSettingsFile(std::string(GetParam().first) + "\"hist\"=dword:2\r\n\"User\"=\"ann\"\r\n");
  FakeSettingsForm form = ReadBack();
  if (GetParam().second) {
    EXPECT_EQ(form.calls, (Calls{"SetPictureNumber(2)", "SetSaveOnExit(true)", "SetUser(ann)"}));
  } else {
    EXPECT_EQ(form.calls, Calls{"SetPictureNumber(2)"});
    EXPECT_TRUE(form.SaveOnExit()) << "the save box keeps its initial tick";
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, SaveGate,
                         ::testing::Values(std::pair{"\"Save\"=\"Y\"\r\n", true},
                                           std::pair{"\"SAVE\"=\"Y\"\r\n", true},
                                           std::pair{"\"Save\"=hex(2):59,00\r\n", true},
                                           std::pair{"\"Save\"=\"y\"\r\n", false},
                                           std::pair{"\"Save\"=\"Y \"\r\n", false},
                                           std::pair{"\"Save\"=\"YES\"\r\n", false},
                                           std::pair{"\"Save\"=\"N\"\r\n", false},
                                           std::pair{"\"Save\"=\"\"\r\n", false},
                                           std::pair{"", false}));

struct BadValueCase {
  const char* label;
  const char* lines;
  const char* error;
  Calls callsBefore;
};

class SettingsBadValue : public SettingsStoreTest,
                         public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(SettingsBadValue, StopsTheRestoreWithTheError) {
  WriteSettingsFile(GetParam().lines);
  FakeSettingsForm form(3);
  EXPECT_EQ(ErrorOfRead(form), GetParam().error);
  EXPECT_EQ(form.calls, GetParam().callsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SettingsBadValue,
    ::testing::Values(
        BadValueCase{"hist_text",
                     "\"hist\"=\"1\"\r\n\"Save\"=\"Y\"\r\n",
                     "Invalid data type for 'hist'",
                     {}},
        BadValueCase{"hist_short", "\"hist\"=hex(4):01\r\n", "Failed to get data for 'hist'", {}},
        BadValueCase{"save_dword", "\"Save\"=dword:1\r\n", "Invalid data type for 'Save'", {}},
        BadValueCase{"qual_text",
                     "\"Save\"=\"Y\"\r\n\"game\"=dword:1\r\n\"qual\"=\"30\"\r\n\"bri\"=dword:0\r\n",
                     "Invalid data type for 'qual'",
                     {"SetSaveOnExit(true)", "SelectGame(1)"}},
        BadValueCase{"user_binary",
                     "\"Save\"=\"Y\"\r\n\"User\"=hex:41\r\n",
                     "Invalid data type for 'User'",
                     {"SetSaveOnExit(true)"}},
        BadValueCase{"pw_not_base64",
                     "\"Save\"=\"Y\"\r\n\"pw\"=\"abc\"\r\n",
                     "Base64: Incorrect string format",
                     {"SetSaveOnExit(true)"}},
        BadValueCase{"scap_dword",
                     "\"Save\"=\"Y\"\r\n\"SCap\"=dword:1\r\n",
                     "Invalid data type for 'SCap'",
                     {"SetSaveOnExit(true)"}}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(SettingsStoreTest, VerIsNeverRead) {
  WriteSettingsFile("\"ver\"=\"not a number\"\r\n\"Nobrit\"=dword:7\r\n\"hist\"=dword:3\r\n");
  EXPECT_EQ(ReadBack().calls, Calls{"SetPictureNumber(3)"});
}

// The user name, blanks included, is part of the password's pass phrase.
TEST_F(SettingsStoreTest, PasswordDependsOnTheUserName) {
  FakeSettingsForm saved;
  saved.user = "alice";
  saved.password = "secret";
  {
    Registry reg(path_);
    WriteSettings(reg, cipher_, saved);
  }
  for (const char* user : {"bob", "Alice", "alice ", " alice", "al ice"}) {
    {
      Registry reg(path_);
      RegistryKey key = reg.OpenKey(kSettingsKey, false);
      key.WriteString("User", user);
      key.Close();
    }
    EXPECT_NE(ReadBack().Password(), "secret") << "user '" << user << "'";
  }
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kSettingsKey, false);
  key.WriteString("User", "alice");
  key.Close();
  EXPECT_EQ(ReadBack().Password(), "secret");
}

TEST_F(SettingsStoreTest, EmptyPasswordRoundTrips) {
  FakeSettingsForm saved;
  saved.user = "u";
  {
    Registry reg(path_);
    WriteSettings(reg, cipher_, saved);
  }
  FakeSettingsForm form = ReadBack();
  EXPECT_EQ(form.Password(), "");
  EXPECT_NE(std::find(form.calls.begin(), form.calls.end(), "SetPassword()"), form.calls.end());
}

TEST_F(SettingsStoreTest, GamesLoadInStoredOrderWithDecryptedIds) {
  StoreGame("Zeta Quest", "ZetaWndClass");
  StoreGame("alpha", "Alpha - \"Window\" Title");
  StoreGame("Mid Game", "UnityWndClass");
  Registry reg(path_);
  std::vector<std::string> names{"old"}, ids{"old"};
  LoadGameList(reg, cipher_, names, ids);
  EXPECT_EQ(names, (Calls{"Zeta Quest", "alpha", "Mid Game", "Add/Remove games"}));
  EXPECT_EQ(ids, (Calls{"ZetaWndClass", "Alpha - \"Window\" Title", "UnityWndClass",
                        "Add/Remove games"}));
  EXPECT_EQ(FileText().find("ZetaWndClass"), std::string::npos) << "identifier in the clear";

  {
    RegistryKey key = reg.OpenKey(kGamesKey, false);
    key.DeleteValue("alpha");
    key.Close();
  }
  LoadGameList(reg, cipher_, names, ids);
  EXPECT_EQ(names, (Calls{"Zeta Quest", "Mid Game", "Add/Remove games"}));
  EXPECT_EQ(ids, (Calls{"ZetaWndClass", "UnityWndClass", "Add/Remove games"}));
}

TEST_F(SettingsStoreTest, ABadGameEntryStillLeavesTheDialogReachable) {
  StoreGame("Good", "GoodWnd");
  {
    Registry reg(path_);
    RegistryKey key = reg.OpenKey(kGamesKey, false);
    key.WriteString("Broken", "not base64!");
    key.Close();
  }
  StoreGame("Later", "LaterWnd");
  Registry reg(path_);
  std::vector<std::string> names, ids;
  EXPECT_THROW(LoadGameList(reg, cipher_, names, ids), std::runtime_error);
  EXPECT_EQ(names, (Calls{"Good", "Add/Remove games"}));
  EXPECT_EQ(ids, (Calls{"GoodWnd", "Add/Remove games"}));
}

// A damaged file is reported at start-up but does not stop the settings
// from being saved at close; the damaged file is kept.
TEST_F(SettingsStoreTest, DamagedFileIsReportedAtStartAndReplacedAtClose) {
  const std::string damaged = "REGEDIT4\r\n\r\n" + kSection + "\"hist\"=dword:\r\n";
  WriteFileText(damaged);
  Registry reg(path_);
  std::vector<std::string> names, ids;
  try {
    LoadGameList(reg, cipher_, names, ids);
    ADD_FAILURE() << "no error for a damaged file";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind(path_.string() + " line 4: ", 0), 0u) << e.what();
  }
  EXPECT_EQ(names, Calls{"Add/Remove games"});
  FakeSettingsForm form;
  EXPECT_NE(ErrorOfRead(form).find(path_.string() + " line 4: "), std::string::npos);

  form.picture = 3;
  WriteSettings(reg, cipher_, form);
  std::filesystem::path copy = path_;
  copy += ".damaged";
  EXPECT_EQ(ReadText(copy), damaged);
  EXPECT_EQ(ReadBack().PictureNumber(), 3);
}

}  // namespace
}  // namespace kestrava::settings
