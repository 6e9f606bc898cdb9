// A start-up that stops at something in the settings file it cannot read,
// on a real settings file: what the user is told, and that close then keeps
// everything the user had stored, while what the user changes afterwards
// is saved.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>

#include "crypto/blowfish.h"
#include "crypto/string_cipher.h"
#include "settings/regedit_format.h"
#include "support/app/cycle_fixture.h"

namespace kestrava::testing {
namespace {

const char* const kAuthWarning = "Error in Authentication\n\rPlease check network connection";

std::string Stored(const std::string& text, const std::string& passPhrase) {
  crypto::Blowfish cipher;
  return crypto::EncryptText(cipher, text, passPhrase);
}

// Line numbers below count from the "REGEDIT4" line.
std::string SettingsFile(const std::map<std::string, std::string>& replaced) {
  std::map<std::string, std::string> lines = {
      {"qual", "\"qual\"=dword:00000032"},
      {"bri", "\"bri\"=dword:00000014"},
      {"hist", "\"hist\"=dword:00000003"},
      {"game2", "\"Doom\"=\"" + Stored("DoomClass", settings::kGameIdPassPhrase) + "\""},
  };
  for (const auto& [name, line] : replaced) lines[name] = line;
  return "REGEDIT4\r\n"
         "\r\n"
         "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\r\n"
         "\"Save\"=\"Y\"\r\n"
         "\"SCap\"=\"Y\"\r\n"
         "\"NoSend\"=\"N\"\r\n"
         "\"User\"=\"ann\"\r\n"
         "\"msg\"=\"gg\"\r\n"
         "\"pw\"=\"" +
         Stored("secret", std::string("ann") + settings::kPasswordPassPhraseTail) +
         "\"\r\n"
         "\"game\"=dword:00000001\r\n" +
         lines["qual"] + "\r\n" +       // line 11
         lines["bri"] + "\r\n" +        // line 12
         "\"hi\"=dword:00000258\r\n"    // line 13
         "\"wi\"=dword:00000320\r\n" +  // line 14
         lines["hist"] +
         "\r\n" +  // line 15
         "\"ver\"=hex:33,33,33,33,33,33,f3,3f\r\n"
         "\r\n"
         "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava\\Games]\r\n"
         "\"Quake\"=\"" +
         Stored("QuakeClass", settings::kGameIdPassPhrase) + "\"\r\n" + lines["game2"] + "\r\n";
}

// Every value of `before` is in `after` with the same type and data; a
// file that does not parse must be left byte for byte.
void ExpectNothingLost(const std::string& before, const std::string& after) {
  settings::RegDocument was;
  try {
    was = settings::ParseRegedit(before, "before");
  } catch (const settings::RegFileDamaged&) {
    EXPECT_EQ(after, before);
    return;
  }
  const settings::RegDocument is = settings::ParseRegedit(after, "after");
  for (const settings::RegSection& section : was.sections) {
    const settings::RegSection* now = is.FindSection(section.name);
    ASSERT_NE(now, nullptr) << section.name;
    for (const settings::RegValue& value : section.values) {
      const settings::RegValue* kept = now->FindValue(value.name);
      EXPECT_TRUE(kept != nullptr && *kept == value) << "\"" << value.name << "\" lost:\n" << after;
    }
  }
}

// "{file}" in a text stands for the settings file's path.
std::string WithFile(std::string text, const std::string& file) {
  for (std::size_t at; (at = text.find("{file}")) != std::string::npos;) {
    text.replace(at, 6, file);
  }
  return text;
}

struct StopCase {
  const char* label;
  std::map<std::string, std::string> replaced;
  std::string logged;   // the error.log record's first line
  std::string warning;  // the warning the user sees
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }
};

class StoppedStartUp : public CycleTest, public ::testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    before_ = SettingsFile(GetParam().replaced);
    std::ofstream(registry.FilePath(), std::ios::binary) << before_;
  }

  std::string Expected(const std::string& text) const {
    return WithFile(text, registry.FilePath().string());
  }

  std::string before_;
};

TEST_P(StoppedStartUp, TellsTheUserWhatStoppedIt) {
  cycle.OnCreate();

  // The error log records the error as it always did.
  EXPECT_EQ(ErrorLog().rfind(Expected(GetParam().logged) + "\n\r", 0), 0u) << ErrorLog();
  EXPECT_EQ(view.warnings, std::vector<std::string>{Expected(GetParam().warning)});
  // The rest of the hook as always: back to the login.
  EXPECT_EQ(form.status, "Error in Authentication");
  EXPECT_TRUE(form.loginEnabled);
  EXPECT_FALSE(timer.enabled);
  // Where the warning says the copy is, it is; a file that parses needs none.
  std::filesystem::path copy = registry.FilePath();
  copy += ".damaged";
  if (GetParam().warning.find(".damaged") != std::string::npos) {
    EXPECT_EQ(ReadFile(copy), before_);
  } else {
    EXPECT_FALSE(std::filesystem::exists(copy));
  }
}

TEST_P(StoppedStartUp, CloseKeepsEverythingTheUserHadStored) {
  cycle.OnCreate();
  ASSERT_FALSE(ErrorLog().empty());
  ASSERT_TRUE(cycle.RequestClose());
  cycle.OnClose();

  ExpectNothingLost(before_, ReadFile(registry.FilePath()));
}

const char* const kUnreadStay =
    "Settings that could not be read stay in the file as they are, unless you change them.";

INSTANTIATE_TEST_SUITE_P(
    Causes, StoppedStartUp,
    ::testing::Values(
        // Typed by hand: text where a number belongs. User and message are
        // read before it, the password and the options after it.
        StopCase{"quality_typed_as_text",
                 {{"qual", "\"qual\"=\"50\""}},
                 "Invalid data type for 'qual'",
                 std::string("Kestrava cannot read its settings file:\n{file} line 11: \"qual\" "
                             "holds text where a number (dword:) belongs\n") +
                     kUnreadStay},
        // The first value read: nothing is restored.
        StopCase{"picture_number_typed_as_text",
                 {{"hist", "\"hist\"=\"3\""}},
                 "Invalid data type for 'hist'",
                 std::string("Kestrava cannot read its settings file:\n{file} line 15: \"hist\" "
                             "holds text where a number (dword:) belongs\n") +
                     kUnreadStay},
        // The game list comes before the settings, which are then not read
        // at all.
        StopCase{"game_identifier_not_stored_text",
                 {{"game2", "\"Doom\"=\"abc\""}},
                 "Base64: Incorrect string format",
                 kAuthWarning},
        StopCase{"damaged_file",
                 {{"bri", "\"bri\"=dwrd:00000014"}},
                 "{file} line 12: unknown value type (expected \"text\", dword:, hex: or hex(n):)",
                 "Kestrava cannot read its settings file:\n{file} line 12: unknown value type "
                 "(expected \"text\", dword:, hex: or hex(n):)\nA copy of the file is kept as "
                 "{file}.damaged. Settings you change are saved in a new file; the others stay in "
                 "the copy."}),
    [](const auto& p) { return std::string(p.param.label); });

class ChangedAfterAStoppedStartUp : public CycleTest {
 protected:
  void StartWith(const std::map<std::string, std::string>& replaced) {
    std::ofstream(registry.FilePath(), std::ios::binary) << SettingsFile(replaced);
    cycle.OnCreate();
    ASSERT_EQ(view.warnings.size(), 1u);
  }

  void Close() {
    ASSERT_TRUE(cycle.RequestClose());
    cycle.OnClose();
  }

  std::string StoredPassword(const std::string& user) {
    settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, false);
    crypto::Blowfish cipher;
    return crypto::DecryptText(cipher, key.ReadString("pw"),
                               user + settings::kPasswordPassPhraseTail);
  }
};

// The controls of values that were not read hold nothing of the user's
// until the user sets them; then they are the user's values.
TEST_F(ChangedAfterAStoppedStartUp, ControlsTheUserSetAreSaved) {
  StartWith({{"qual", "\"qual\"=\"50\""}});
  form.quality = 60;
  cycle.OnQualityChanged();
  form.brightness = -10;
  cycle.OnBrightnessChanged();
  form.password = "new secret";
  Close();

  settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, false);
  EXPECT_EQ(key.ReadInteger("qual"), 60) << "the value typed by hand is mended";
  EXPECT_EQ(key.ReadInteger("bri"), -10);
  EXPECT_EQ(StoredPassword("ann"), "new secret") << "under the user name that was read";
  // What the user left alone stays as stored.
  EXPECT_EQ(key.ReadInteger("wi"), 800);
  EXPECT_EQ(key.ReadString("SCap"), "Y");
  EXPECT_EQ(key.ReadString("User"), "ann");
}

// The picture number is the program's own count: once uploads moved it on,
// it is saved even though the stored one could not be read.
TEST_F(ChangedAfterAStoppedStartUp, UploadsMoveThePictureNumberOn) {
  StartWith({{"hist", "\"hist\"=\"3\""}});
  form.gameIndex = 0;
  LogIn();
  cycle.OnTimer();
  ASSERT_EQ(service.uploads.size(), 1u);
  Close();

  settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, false);
  EXPECT_EQ(key.ReadInteger("hist"), 2);
  EXPECT_EQ(key.ReadInteger("game"), 0);
  EXPECT_EQ(key.ReadString("User"), "ann");
  EXPECT_EQ(key.ReadString("msg"), "gg");
  EXPECT_EQ(key.ReadInteger("qual"), 50);
  EXPECT_EQ(StoredPassword("ann"), "secret");
}

// A password typed while the user name was not read would be stored under
// the wrong user name; it stays as it was, and so does the user name.
TEST_F(ChangedAfterAStoppedStartUp, APasswordIsNotSavedWithoutItsUserName) {
  StartWith({{"hist", "\"hist\"=\"3\""}});
  form.password = "typed";
  Close();

  settings::RegistryKey key = registry.OpenKey(settings::kSettingsKey, false);
  EXPECT_EQ(key.ReadString("User"), "ann");
  EXPECT_EQ(StoredPassword("ann"), "secret");
}

}  // namespace
}  // namespace kestrava::testing
