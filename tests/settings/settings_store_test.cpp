// Reading and writing the main window's settings and the chosen games, on
// a real settings file and the real cipher.

#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <ostream>

#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "settings/settings_error.h"
#include "settings/version.h"
#include "support/settings/temp_registry.h"

namespace kestrava::settings {

// gtest finds this printer by argument-dependent lookup because it sits in the namespace of
// StoredSettings, so failing EXPECT_EQs on whole settings print every field by name instead of raw
// bytes.
void PrintTo(const StoredSettings& s, std::ostream* os) {
  // The generic lambda takes any optional field; it writes "label=value " so the fields run
  // together on one line in a failure message.
  auto field = [os](const char* label, const auto& value) {
    *os << label << '=';
    // Testing presence, not the value, keeps "set but empty" apart from "not set": a userName of
    // "" prints as a quoted empty string, an unset one as (none).
    if (value) {
      *os << ::testing::PrintToString(*value);
    } else {
      *os << "(none)";
    }
    *os << ' ';
  };
  field("pictureNumber", s.pictureNumber);
  field("saveOnExit", s.saveOnExit);
  field("userName", s.userName);
  field("message", s.message);
  field("gameIndex", s.gameIndex);
  field("quality", s.quality);
  field("brightness", s.brightness);
  field("windowHeight", s.windowHeight);
  field("windowWidth", s.windowWidth);
  field("password", s.password);
  field("captureMode", s.captureMode);
  field("noSend", s.noSend);
}

namespace {

using Texts = std::vector<std::string>;
// Section header exactly as the store writes it, with CRLF; the tests build both the files they
// plant and the texts they expect from it.
const std::string kSection = "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\r\n";

// The main window as it is before anything is restored.
StoredSettings WindowAtFirstStart() {
  StoredSettings window;
  window.pictureNumber = 1;
  window.saveOnExit = true;  // "Save Settings on Exit?" starts ticked
  window.userName = "";
  window.message = "";
  // -1 is the same index the game_none restore case reads back from an all-ones dword.
  window.gameIndex = -1;
  window.quality = kDefaultQuality;
  window.brightness = 0;
  window.windowHeight = kMinWindowHeight;
  window.windowWidth = kMinWindowWidth;
  window.password = "";
  window.captureMode = false;
  window.noSend = false;
  return window;
}

// Fixture over TempRegistryTest, whose path_ and file helpers it uses; each helper opens its own
// Registry on path_, so every read or write goes through the file on disk.
class SettingsStoreTest : public TempRegistryTest {
 protected:
  // The settings key holding exactly these value lines.
  void WriteSettingsFile(const std::string& valueLines) {
    // The header, blank line and section come first, so callers must end each of their value lines
    // with CRLF themselves.
    WriteFileText("REGEDIT4\r\n\r\n" + kSection + valueLines);
  }

  // unread defaults to empty, so by default WriteSettings is told nothing was left unread at
  // start-up.
  void Write(const StoredSettings& values, const UnreadSettings& unread = {}) {
    Registry reg(path_);
    WriteSettings(reg, cipher_, values, unread);
  }

  // shownUserName is the name the window shows; the password test below shows it enters the pass
  // phrase when no "User" value is stored.
  SettingsRead Read(const std::string& shownUserName = "") {
    Registry reg(path_);
    return ReadSettings(reg, cipher_, shownUserName);
  }

  // What start-up restores from a readable file.
  StoredSettings ReadBack(const std::string& shownUserName = "") {
    SettingsRead read = Read(shownUserName);
    // A read error fails the test without stopping it, and the values read so far are still
    // returned for further checks.
    EXPECT_EQ(ErrorText(read), "(no error)");
    return read.values;
  }

  // Turns the stored exception into its message so EXPECT_EQ can compare and print text; a null
  // error gives "(no error)". Only std::exception is caught, so any other type would leave this
  // function.
  static std::string ErrorText(const SettingsRead& read) {
    if (!read.error) return "(no error)";
    try {
      std::rethrow_exception(read.error);
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // Stores a chosen game as the game list dialog does.
  void StoreGame(const std::string& name, const std::string& id) {
    Registry reg(path_);
    RegistryKey key = reg.OpenKey(kGamesKey, true);
    // The value name stays in the clear and only the identifier is encrypted, with the fixed game
    // pass phrase rather than one built from the user name.
    key.WriteString(name, crypto::EncryptText(cipher_, id, kGameIdPassPhrase));
    key.Close();
  }

  // One cipher object serves every read and write in a test.
  crypto::Blowfish cipher_;
};

TEST_F(SettingsStoreTest, FirstStartCreatesBothKeysAndRestoresNothing) {
  Registry reg(path_);
  // Stale entries, of unequal counts, show that LoadGameList replaces the lists rather than
  // appending to them.
  std::vector<std::string> names{"stale"}, ids{"stale", "more"};
  LoadGameList(reg, cipher_, names, ids);
  const SettingsRead read = ReadSettings(reg, cipher_, "");

  // With no games stored, both lists hold only the dialog's own entry.
  EXPECT_EQ(names, Texts{"Add/Remove games"});
  EXPECT_EQ(ids, Texts{"Add/Remove games"});
  EXPECT_EQ(ErrorText(read), "(no error)");
  // StoredSettings{} has every field unset, so nothing at all is restored on a first start.
  EXPECT_EQ(read.values, StoredSettings{});
  // Reading a missing file still creates both keys.
  EXPECT_TRUE(reg.KeyExists(kSettingsKey));
  EXPECT_TRUE(reg.KeyExists(kGamesKey));
}

// Every field differs from the window at first start, so a value that is
// written or read under another value's name, or not at all, shows. (The
// order in which the window applies them is the window's; see the cycle.)
TEST_F(SettingsStoreTest, TickedSaveRestoresEveryValue) {
  StoredSettings saved;
  saved.pictureNumber = 4;
  saved.saveOnExit = true;
  saved.userName = "Ann Lee";
  // Quotes, a CRLF and a backslash all need escaping in the file text, so a faulty escape changes
  // what is read back.
  saved.message = "gg \"wp\"\r\nC:\\bye";
  saved.gameIndex = 2;
  saved.quality = 60;
  saved.brightness = -40;
  saved.windowHeight = 600;
  saved.windowWidth = 800;
  // A blank, a quote and two non-ASCII bytes test that the password survives encryption and
  // encoding byte for byte.
  saved.password = "pa ss\"w\xC3\xA9";
  saved.captureMode = true;
  saved.noSend = true;
  Write(saved);
  // The clear-text start of the password must not appear anywhere in the file.
  EXPECT_EQ(FileText().find("pa ss"), std::string::npos) << "password stored in the clear";

  EXPECT_EQ(ReadBack(), saved);

  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kSettingsKey, false);
  // Value names in the order written. With the save box ticked, "Nobrit" is not among them; "hist"
  // and "ver" come last.
  EXPECT_EQ(key.GetValueNames(), (Texts{"Save", "SCap", "NoSend", "User", "msg", "pw", "game",
                                        "qual", "bri", "hi", "wi", "hist", "ver"}));
  // "ver" is written from kVersion and reads back as a float; the next line pins its stored bytes
  // as well, so a change of its binary form shows.
  EXPECT_EQ(key.ReadFloat("ver"), kVersion);
  EXPECT_NE(FileText().find("\"ver\"=hex:33,33,33,33,33,33,f3,3f\r\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, UntickedOptionsAreSavedAsNo) {
  // Starting from the first-start window leaves only the two check boxes to differ.
  StoredSettings saved = WindowAtFirstStart();
  saved.userName = "u";
  saved.captureMode = false;
  saved.noSend = false;
  Write(saved);
  // "N" leaves the boxes as they are: unticked at start.
  const StoredSettings restored = ReadBack();
  // A stored "N" is read back as unset, not as false, so the control keeps its start state.
  EXPECT_FALSE(restored.captureMode.has_value());
  EXPECT_FALSE(restored.noSend.has_value());
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kSettingsKey, false);
  EXPECT_EQ(key.ReadString("SCap"), "N");
  EXPECT_EQ(key.ReadString("NoSend"), "N");
  // "Nobrit" is written only on an unticked save, as the next test's file text shows.
  EXPECT_FALSE(key.ValueExists("Nobrit"));
}

TEST_F(SettingsStoreTest, UntickedSaveStoresDefaultsAndKeepsOnlyThePictureNumber) {
  StoredSettings saved;
  saved.saveOnExit = false;
  saved.pictureNumber = 5;
  saved.userName = "ann";
  saved.message = "hi";
  saved.password = "secret";
  saved.gameIndex = 1;
  saved.quality = 70;
  saved.brightness = 20;
  saved.windowHeight = 900;
  saved.windowWidth = 1200;
  saved.captureMode = true;
  saved.noSend = true;
  Write(saved);
  // An unticked save replaces every value with a fixed default block: all flags "N", the texts
  // empty, "game" as 0 rather than -1, and "Nobrit" added after "NoSend". Only "hist" keeps the
  // window's picture number, 5 here.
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
  StoredSettings onlyThePicture;
  onlyThePicture.pictureNumber = 5;
  // With "Save" being "N", reading restores just the picture number.
  EXPECT_EQ(ReadBack(), onlyThePicture);
}

TEST_F(SettingsStoreTest, UntickingReplacesEarlierSavedValues) {
  StoredSettings window = WindowAtFirstStart();
  window.userName = "ann";
  window.password = "secret";
  window.pictureNumber = 2;
  Registry reg(path_);
  // Both writes and the later check share one Registry, so the second write must overwrite what
  // the first stored in that same key.
  WriteSettings(reg, cipher_, window);
  window.saveOnExit = false;
  window.pictureNumber = 3;
  WriteSettings(reg, cipher_, window);
  RegistryKey key = reg.OpenKey(kSettingsKey, false);
  EXPECT_EQ(key.ReadString("User"), "");
  EXPECT_EQ(key.ReadString("pw"), "");
  // "hist" follows the picture number even when the save box is unticked, 3 here.
  EXPECT_EQ(key.ReadInteger("hist"), 3);
  EXPECT_EQ(key.ReadString("Nobrit"), "N");
}

// A number outside its range is clamped on reading; the game index is
// passed on as stored, for the window, which knows the list.
struct RestoreCase {
  const char* label;
  const char* line;
  StoredSettings restored;  // beside the ticked save box
};

// A "Save" of "Y" restores the save box as ticked, so every expected result of a restore case
// carries saveOnExit = true.
StoredSettings Saved(StoredSettings values) {
  values.saveOnExit = true;
  return values;
}

class SettingsRestore : public SettingsStoreTest,
                        public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(SettingsRestore, TakesTheStoredValueForItsControl) {
  WriteSettingsFile(std::string("\"Save\"=\"Y\"\r\n") + GetParam().line + "\r\n");
  EXPECT_EQ(ReadBack(), GetParam().restored);
}

// Quality, brightness and window sizes beyond their ranges come back as the limit constants. The
// game index is kept even past the list (7) or as -1, and a lowercase "y" for "SCap" restores
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Controls, SettingsRestore,
    ::testing::Values(
        RestoreCase{"quality_high", "\"qual\"=dword:00000064", Saved({.quality = kQualityMax})},
        RestoreCase{"quality_low", "\"qual\"=dword:00000000", Saved({.quality = kQualityMin})},
        RestoreCase{"brightness_low", "\"bri\"=dword:fffffe0c",
                    Saved({.brightness = kBrightnessMin})},
        RestoreCase{"game_past_end", "\"game\"=dword:00000007", Saved({.gameIndex = 7})},
        RestoreCase{"game_none", "\"game\"=dword:ffffffff", Saved({.gameIndex = -1})},
        RestoreCase{"game_last", "\"game\"=dword:00000002", Saved({.gameIndex = 2})},
        RestoreCase{"height_small", "\"hi\"=dword:00000064",
                    Saved({.windowHeight = kMinWindowHeight})},
        RestoreCase{"width_small", "\"wi\"=dword:00000001",
                    Saved({.windowWidth = kMinWindowWidth})},
        RestoreCase{"capture_lower_y", "\"SCap\"=\"y\"", Saved({})},
        RestoreCase{"capture_yes", "\"SCap\"=\"Y\"", Saved({.captureMode = true})},
        RestoreCase{"nosend_yes", "\"NoSend\"=\"Y\"", Saved({.noSend = true})}),
    [](const auto& p) { return std::string(p.param.label); });

// Only the exact text "Y" in "Save" restores the form.
class SaveGate : public SettingsStoreTest,
                 public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

// first is the "Save" line (or nothing at all); second says whether the rest of the form is
// restored. "hist" is read either way.
TEST_P(SaveGate, RestoresOnlyForExactlyY) {
  // "dword:2" uses the short hex form the file reader accepts.
  WriteSettingsFile(std::string(GetParam().first) + "\"hist\"=dword:2\r\n\"User\"=\"ann\"\r\n");
  const StoredSettings restored = ReadBack();
  if (GetParam().second) {
    EXPECT_EQ(restored, Saved({.pictureNumber = 2, .userName = "ann"}));
  } else {
    EXPECT_EQ(restored, StoredSettings{.pictureNumber = 2});
    // Unset, not false: the box is left as the window started it.
    EXPECT_FALSE(restored.saveOnExit.has_value()) << "the save box keeps its initial tick";
  }
}

// Value names match without regard to case ("SAVE"), and an expandable-string value is accepted
// like a plain one. Lowercase, a trailing blank, "YES", "N", an empty text or no value at all do
// not restore.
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

// lines are the value lines of the settings key, and error is the exact message expected in
// read.error.
struct BadValueCase {
  const char* label;
  const char* lines;
  const char* error;
  StoredSettings readBefore;  // the window restores these before the error
  Texts unread;               // close must leave these as the file has them
};

// The names in the order ReadSettings reads them. Each case's unread list is the tail of this
// order that starts at the failing value; a bad "qual", for example, leaves "qual" through
// "NoSend" unread.
const Texts kAllRestored{"hist", "Save", "User", "msg", "game", "qual",
                         "bri",  "hi",   "wi",   "pw",  "SCap", "NoSend"};

class SettingsBadValue : public SettingsStoreTest,
                         public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(SettingsBadValue, StopsTheRestoreWithTheError) {
  WriteSettingsFile(GetParam().lines);
  const SettingsRead read = Read();
  EXPECT_EQ(ErrorText(read), GetParam().error);
  // Values read before the bad one stay in read.values; in qual_text that is the ticked save box
  // and game index 1.
  EXPECT_EQ(read.values, GetParam().readBefore);
  EXPECT_EQ(read.unread, GetParam().unread);
}

// hist_text fails before "Save" is even reached, so everything is unread. In hist_short a one-byte
// hex(4) value is too short for a dword. In pw_not_base64 the error text comes from the Base64
// decoder, not from the registry.
INSTANTIATE_TEST_SUITE_P(
    Values, SettingsBadValue,
    ::testing::Values(
        BadValueCase{"hist_text",
                     "\"hist\"=\"1\"\r\n\"Save\"=\"Y\"\r\n",
                     "Invalid data type for 'hist'",
                     {},
                     kAllRestored},
        BadValueCase{"hist_short",
                     "\"hist\"=hex(4):01\r\n",
                     "Failed to get data for 'hist'",
                     {},
                     kAllRestored},
        BadValueCase{"save_dword",
                     "\"Save\"=dword:1\r\n",
                     "Invalid data type for 'Save'",
                     {},
                     Texts(kAllRestored.begin() + 1, kAllRestored.end())},
        BadValueCase{"qual_text",
                     "\"Save\"=\"Y\"\r\n\"game\"=dword:1\r\n\"qual\"=\"30\"\r\n\"bri\"=dword:0\r\n",
                     "Invalid data type for 'qual'", Saved({.gameIndex = 1}),
                     Texts{"qual", "bri", "hi", "wi", "pw", "SCap", "NoSend"}},
        BadValueCase{"user_binary", "\"Save\"=\"Y\"\r\n\"User\"=hex:41\r\n",
                     "Invalid data type for 'User'", Saved({}),
                     Texts(kAllRestored.begin() + 2, kAllRestored.end())},
        BadValueCase{"pw_not_base64", "\"Save\"=\"Y\"\r\n\"pw\"=\"abc\"\r\n",
                     "Base64: Incorrect string format", Saved({}), Texts{"pw", "SCap", "NoSend"}},
        BadValueCase{"scap_dword", "\"Save\"=\"Y\"\r\n\"SCap\"=dword:1\r\n",
                     "Invalid data type for 'SCap'", Saved({}), Texts{"SCap", "NoSend"}}),
    [](const auto& p) { return std::string(p.param.label); });

// Values the gate of the save flag skips were settled by it: nothing unread.
TEST_F(SettingsStoreTest, AFileReadToTheEndLeavesNothingUnread) {
  // "Save"="N" skips every later value, so the text in "qual" is never checked and raises no
  // error.
  WriteSettingsFile("\"Save\"=\"N\"\r\n\"qual\"=\"not read\"\r\n");
  EXPECT_EQ(Read().unread, Texts{});
  // The store's own list of restored names has the same names, in the same order, as kAllRestored.
  EXPECT_EQ(RestoredValueNames(), kAllRestored);
}

// After a start-up that read nothing, a close that changed nothing must
// not touch the file, not even to add the values that are only written.
TEST_F(SettingsStoreTest, NothingReadAndNothingChangedLeavesTheFileAlone) {
  // LF-only line endings and a text "qual": any rewrite by the store would come out with CRLF and
  // the text would differ.
  const std::string text =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\n\"qual\"=\"50\"\n";
  WriteFileText(text);
  // All restored names are passed as unread, together with the unchanged first-start window, so
  // WriteSettings finds nothing to write.
  Write(WindowAtFirstStart(), {RestoredValueNames(), WindowAtFirstStart()});
  EXPECT_EQ(FileText(), text);
}

TEST_F(SettingsStoreTest, VerIsNeverRead) {
  // A text "ver" or a dword "Nobrit" would raise a type error if either were read; ReadBack
  // expects none, so only "hist" is taken.
  WriteSettingsFile("\"ver\"=\"not a number\"\r\n\"Nobrit\"=dword:7\r\n\"hist\"=dword:3\r\n");
  EXPECT_EQ(ReadBack(), StoredSettings{.pictureNumber = 3});
}

// The user name, blanks included, is part of the password's pass phrase.
TEST_F(SettingsStoreTest, PasswordDependsOnTheUserName) {
  StoredSettings saved = WindowAtFirstStart();
  saved.userName = "alice";
  saved.password = "secret";
  Write(saved);
  // A change of case, a leading, trailing or inner blank each make a different pass phrase.
  for (const char* user : {"bob", "Alice", "alice ", " alice", "al ice"}) {
    {
      Registry reg(path_);
      RegistryKey key = reg.OpenKey(kSettingsKey, false);
      key.WriteString("User", user);
      key.Close();
    }
    // Decrypting under a wrong user name raises no error (ReadBack checks for one) but must give a
    // different text.
    EXPECT_NE(ReadBack().password, "secret") << "user '" << user << "'";
  }
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kSettingsKey, false);
  key.WriteString("User", "alice");
  key.Close();
  // Putting the original name back makes the password decrypt again.
  EXPECT_EQ(ReadBack().password, "secret");
}

// Without a stored user name, the one the window shows is in the pass phrase.
TEST_F(SettingsStoreTest, PasswordWithoutAStoredUserNameUsesTheShownOne) {
  // No "User" value is stored, so the pass phrase has to come from the shown name "alice".
  WriteSettingsFile("\"Save\"=\"Y\"\r\n\"pw\"=\"urknJcLqA5o=\"\r\n");
  EXPECT_EQ(ReadBack("alice").password, "WinQuake");
}

// What earlier runs stored must keep reading the same. These stored texts
// come from cipher vectors computed apart from this program, so a changed
// pass phrase shows here even though the other tests share its constant.
TEST_F(SettingsStoreTest, TextsStoredByEarlierRunsStillDecrypt) {
  // Both keys sit in one file, the games section after a blank line.
  WriteFileText("REGEDIT4\r\n\r\n" + kSection +
                "\"Save\"=\"Y\"\r\n\"User\"=\"alice\"\r\n\"pw\"=\"urknJcLqA5o=\"\r\n\r\n"
                "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava\\Games]\r\n"
                "\"Quake\"=\"8cIbgJOD6cA=\"\r\n");
  EXPECT_EQ(ReadBack().password, "WinQuake");
  Registry reg(path_);
  std::vector<std::string> names, ids;
  LoadGameList(reg, cipher_, names, ids);
  // The game identifier decrypts with the game pass phrase, and the dialog's entry is still
  // appended after it.
  EXPECT_EQ(ids, (Texts{"WinQuake", "Add/Remove games"}));
}

// An empty password is stored and read back as set-but-empty, not as unset.
TEST_F(SettingsStoreTest, EmptyPasswordRoundTrips) {
  StoredSettings saved = WindowAtFirstStart();
  saved.userName = "u";
  Write(saved);
  EXPECT_EQ(ReadBack().password, std::optional<std::string>(""));
}

TEST_F(SettingsStoreTest, GamesLoadInStoredOrderWithDecryptedIds) {
  StoreGame("Zeta Quest", "ZetaWndClass");
  StoreGame("alpha", "Alpha - \"Window\" Title");
  StoreGame("Mid Game", "UnityWndClass");
  Registry reg(path_);
  std::vector<std::string> names{"old"}, ids{"old"};
  LoadGameList(reg, cipher_, names, ids);
  // Order as stored, not sorted: "Zeta Quest" stays ahead of lowercase "alpha".
  EXPECT_EQ(names, (Texts{"Zeta Quest", "alpha", "Mid Game", "Add/Remove games"}));
  EXPECT_EQ(ids, (Texts{"ZetaWndClass", "Alpha - \"Window\" Title", "UnityWndClass",
                        "Add/Remove games"}));
  EXPECT_EQ(FileText().find("ZetaWndClass"), std::string::npos) << "identifier in the clear";

  {
    RegistryKey key = reg.OpenKey(kGamesKey, false);
    // Removing the middle entry and loading again shows the earlier lists are replaced, with the
    // dialog entry still last.
    key.DeleteValue("alpha");
    key.Close();
  }
  LoadGameList(reg, cipher_, names, ids);
  EXPECT_EQ(names, (Texts{"Zeta Quest", "Mid Game", "Add/Remove games"}));
  EXPECT_EQ(ids, (Texts{"ZetaWndClass", "UnityWndClass", "Add/Remove games"}));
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
  // Loading stops with the error at the broken entry, so "Later" is never added.
  EXPECT_THROW(LoadGameList(reg, cipher_, names, ids), std::runtime_error);
  EXPECT_EQ(names, (Texts{"Good", "Add/Remove games"}));
  // The dialog entry is still appended after the entries loaded before the error.
  EXPECT_EQ(ids, (Texts{"GoodWnd", "Add/Remove games"}));
}

// A damaged file is reported at start-up but does not stop the settings
// from being saved at close; the damaged file is kept.
TEST_F(SettingsStoreTest, DamagedFileIsReportedAtStartAndReplacedAtClose) {
  // "dword:" with no digits is a syntax error on the fourth line: header, blank line, section,
  // then this value.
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
  // Even after a parse error, the list holds the dialog entry.
  EXPECT_EQ(names, Texts{"Add/Remove games"});
  const SettingsRead read = Read();
  // ReadSettings reports the same damage through read.error instead of throwing.
  EXPECT_NE(ErrorText(read).find(path_.string() + " line 4: "), std::string::npos);
  std::filesystem::path copy = path_;
  copy += ".damaged";
  // The user is told where the copy is as soon as the damage is found.
  try {
    // Rethrowing reaches the SettingsFileError to ask for its backup path; if the error had
    // another type, this catch would not match and the test would fail on the escaping exception.
    std::rethrow_exception(read.error);
  } catch (const SettingsFileError& e) {
    EXPECT_EQ(e.Backup(), copy);
    // The copy sits beside the file with ".damaged" appended and holds the damaged text unchanged.
    EXPECT_EQ(ReadText(copy), damaged);
  }

  StoredSettings window = WindowAtFirstStart();
  window.pictureNumber = 3;
  // Saving at close succeeds over the damaged file.
  WriteSettings(reg, cipher_, window);
  EXPECT_EQ(ReadText(copy), damaged);
  EXPECT_FALSE(std::filesystem::exists(copy.string() + ".1")) << "one copy of the same file";
  // The newly written file reads cleanly and keeps the picture number.
  EXPECT_EQ(ReadBack().pictureNumber, 3);
}

}  // namespace
}  // namespace kestrava::settings
