// The registry on real files in a temporary folder.

#include "settings/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "support/settings/temp_registry.h"

namespace kestrava::settings {
namespace {

// Key paths start with a backslash and appear under HKEY_CURRENT_USER in the file; lookups also
// accept them without the leading backslash, with a trailing one, and in other case.
constexpr const char* kKey = "\\Software\\Tallowmere\\Kestrava";
constexpr const char* kSubKey = "\\Software\\Tallowmere\\Kestrava\\Games";

using RegistryTest = TempRegistryTest;

// Runs the action and returns the what() text of any std::exception it throws, or "(no error)"
// when it returns normally.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Keeps the permission bits, setuid, setgid and sticky included, and drops the file type.
  return st.st_mode & 07777;
}

// --- round trips through the file ---------------------------------------

class StringRoundTrip : public RegistryTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(StringRoundTrip, ReadsBackWhatWasWritten) {
  const std::string text = GetParam();
  {
    // The write happens in one Registry whose key is closed and the read in a fresh one, so each
    // text has gone through the file.
    Registry reg(path_);
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteString("text", text);
    key.WriteExpandString("expand", text);
    key.Close();
  }
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, false);
  EXPECT_EQ(key.ReadString("text"), text);
  EXPECT_EQ(key.GetDataType("text"), RegDataType::String);
  EXPECT_EQ(key.ReadString("expand"), text);
  EXPECT_EQ(key.GetDataType("expand"), RegDataType::ExpandString);
}

// These texts are hard for a quoted string: quotes, backslashes, line breaks, a tab, high bytes,
// an inner NUL in 6 bytes, text shaped like a section, a comment or a whole injected value line,
// and 5000 newlines.
INSTANTIATE_TEST_SUITE_P(
    Texts, StringRoundTrip,
    ::testing::Values(std::string(), std::string("Y"), std::string("say \"hi\""),
                      std::string("C:\\games\\"), std::string("\\\\\"\\"),
                      std::string("line one\r\nline two\n"), std::string("tab\there"),
                      std::string("caf\xC3\xA9 \xE2\x82\xAC \xFF"), std::string("nul\0in", 6),
                      std::string("[HKEY_CURRENT_USER\\X]"), std::string("; not a comment"),
                      std::string("\r\n\"x\"=\"injected\"\r\n"), std::string(5000, '\n')));

TEST_F(RegistryTest, IntegersAndFloatsRoundTripExactly) {
  // Integers are stored as dword and come back with their sign; -1 is written as ffffffff.
  const std::int32_t ints[] = {0,
                               1,
                               -1,
                               30,
                               -125,
                               std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()};
  const double floats[] = {1.2,
                           0.0,
                           -0.0,
                           -1e300,
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  {
    Registry reg(path_);
    RegistryKey key = reg.OpenKey(kKey, true);
    for (std::size_t i = 0; i < std::size(ints); ++i) {
      key.WriteInteger("i" + std::to_string(i), ints[i]);
    }
    for (std::size_t i = 0; i < std::size(floats); ++i) {
      key.WriteFloat("f" + std::to_string(i), floats[i]);
    }
    key.Close();
  }
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, false);
  for (std::size_t i = 0; i < std::size(ints); ++i) {
    EXPECT_EQ(key.ReadInteger("i" + std::to_string(i)), ints[i]);
    EXPECT_EQ(key.GetDataType("i" + std::to_string(i)), RegDataType::Integer);
  }
  for (std::size_t i = 0; i < std::size(floats); ++i) {
    // The comparison is bit for bit, so -0.0 differs from 0.0, and NaN, which never equals itself
    // with ==, still matches.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(key.ReadFloat("f" + std::to_string(i))),
              std::bit_cast<std::uint64_t>(floats[i]))
        << floats[i];
    // A float is stored as the eight bytes of the double under the binary type, not as a number
    // type of its own.
    EXPECT_EQ(key.GetDataType("f" + std::to_string(i)), RegDataType::Binary);
  }
}

// The file is meant to be read and imported as a registry export.
TEST_F(RegistryTest, FileIsARegistryExport) {
  Registry reg(path_);
  {
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteString("Save", "Y");
    key.WriteInteger("qual", 30);
    key.WriteInteger("bri", -1);
    key.WriteFloat("ver", 1.2);
    key.WriteExpandString("dir", "%H");
    key.Close();
  }
  // Opening with create and closing at once leaves an empty section for the sub-key.
  reg.OpenKey(kSubKey, true).Close();
  // Values appear in writing order, the float 1.2 as its eight little-endian bytes, and the expand
  // string as hex(2) with its NUL.
  EXPECT_EQ(FileText(),
            "REGEDIT4\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\r\n"
            "\"Save\"=\"Y\"\r\n"
            "\"qual\"=dword:0000001e\r\n"
            "\"bri\"=dword:ffffffff\r\n"
            "\"ver\"=hex:33,33,33,33,33,33,f3,3f\r\n"
            "\"dir\"=hex(2):25,48,00\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava\\Games]\r\n"
            "\r\n");
}

TEST_F(RegistryTest, ReadsAFileEditedByHand) {
  WriteFileText(
      "REGEDIT4\n\n; by hand, LF only\n[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\n"
      "\"User\"=\"bob\"\n\"hist\"=dword:3\n");
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, false);
  // The file spells User and hist, and reads match names in any case.
  EXPECT_EQ(key.ReadString("user"), "bob");
  EXPECT_EQ(key.ReadInteger("HIST"), 3);
}

// --- names, order, delete ----------------------------------------------

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  Registry reg(path_);
  {
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteString("Save", "Y");
    key.WriteString("msg", "one");
    key.Close();
  }
  {
    RegistryKey key = reg.OpenKey(kKey, true);
    EXPECT_TRUE(key.ValueExists("SAVE"));
    EXPECT_EQ(key.ReadString("sAvE"), "Y");
    key.WriteString("SAVE", "N");  // replaces "Save", does not add a second value
    EXPECT_EQ(key.ReadString("save"), "N");
    key.Close();
  }
  RegistryKey key = reg.OpenKey(kKey, false);
  // The first spelling Save stays, and no second value was added.
  EXPECT_EQ(key.GetValueNames(), (std::vector<std::string>{"Save", "msg"}));
  EXPECT_EQ(key.ReadString("Save"), "N");
}

TEST_F(RegistryTest, ValuesEnumerateInFileOrder) {
  Registry reg(path_);
  {
    RegistryKey key = reg.OpenKey(kSubKey, true);
    for (const char* name : {"Zeta", "alpha", "Mid", "beta"}) key.WriteString(name, "x");
    key.Close();
  }
  {
    RegistryKey key = reg.OpenKey(kSubKey, true);
    EXPECT_EQ(key.GetValueNames(), (std::vector<std::string>{"Zeta", "alpha", "Mid", "beta"}));
    key.WriteString("alpha", "changed");  // keeps its place
    EXPECT_TRUE(key.DeleteValue("zeta"));
    key.WriteString("Zeta", "back");  // comes back at the end
    key.Close();
  }
  RegistryKey key = reg.OpenKey(kSubKey, false);
  // The changed alpha kept its place; deleted and then written again, Zeta now comes last with the
  // spelling of the second write.
  EXPECT_EQ(key.GetValueNames(), (std::vector<std::string>{"alpha", "Mid", "beta", "Zeta"}));
}

TEST_F(RegistryTest, DeleteValue) {
  Registry reg(path_);
  {
    RegistryKey key = reg.OpenKey(kSubKey, true);
    key.WriteString("Game A", "a");
    key.WriteString("Game B", "b");
    key.Close();
  }
  {
    RegistryKey key = reg.OpenKey(kSubKey, true);
    // Deleting also matches names in any case, and it returns true only when a value was removed.
    EXPECT_TRUE(key.DeleteValue("game a"));
    EXPECT_FALSE(key.ValueExists("Game A"));
    EXPECT_FALSE(key.DeleteValue("Game A"));  // already gone: no error
    EXPECT_FALSE(key.DeleteValue("never there"));
    key.Close();
  }
  RegistryKey key = reg.OpenKey(kSubKey, false);
  EXPECT_EQ(key.GetValueNames(), std::vector<std::string>{"Game B"});
}

// --- keys and closing ---------------------------------------------------

TEST_F(RegistryTest, KeysAreCreatedOnlyWhenAsked) {
  Registry reg(path_);
  EXPECT_FALSE(reg.KeyExists(kKey));
  // Opening without create fails when the key is missing, here because there is no file yet.
  EXPECT_THROW(reg.OpenKey(kKey, false), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(path_)) << "a failed open must not create the file";

  RegistryKey key = reg.OpenKey(kKey, true);
  EXPECT_TRUE(key.GetValueNames().empty());
  key.Close();
  EXPECT_TRUE(reg.KeyExists(kKey));
  // A path without the leading backslash, with a trailing one and in other case names the same
  // key.
  EXPECT_TRUE(reg.KeyExists("Software\\TALLOWMERE\\kestrava\\"));
  EXPECT_FALSE(reg.KeyExists(kSubKey));
}

TEST_F(RegistryTest, BadKeyNamesAreRefused) {
  Registry reg(path_);
  // These are refused: an empty path, a lone backslash, an empty part between two backslashes, and
  // characters that would break the section header line.
  for (const char* bad : {"", "\\", "\\Software\\\\X", "\\Soft]ware", "\\Soft\nware"}) {
    EXPECT_THROW(reg.OpenKey(bad, true), std::runtime_error) << bad;
  }
}

TEST_F(RegistryTest, ChangesReachTheFileOnlyWhenTheKeyCloses) {
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, true);
  key.WriteString("User", "ann");
  EXPECT_EQ(key.ReadString("User"), "ann");  // the key sees its own change
  EXPECT_FALSE(std::filesystem::exists(path_));
  key.Close();
  EXPECT_EQ(reg.OpenKey(kKey, false).ReadString("User"), "ann");
  // A closed key refuses reads with logic_error.
  EXPECT_THROW(key.ReadString("User"), std::logic_error);
  EXPECT_NO_THROW(key.Close());  // a second close does nothing
}

TEST_F(RegistryTest, AnErrorUnwindingPastTheKeyStillSavesItsChanges) {
  Registry reg(path_);
  try {
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteString("Save", "Y");
    key.WriteInteger("hist", 4);
    // The throw happens while the key is open, so its destructor runs during unwinding and must
    // still write both values.
    throw std::runtime_error("cipher failed");
  } catch (const std::runtime_error&) {
  }
  RegistryKey key = reg.OpenKey(kKey, false);
  EXPECT_EQ(key.ReadString("Save"), "Y");
  EXPECT_EQ(key.ReadInteger("hist"), 4);
}

TEST_F(RegistryTest, MovedKeySavesOnce) {
  Registry reg(path_);
  std::optional<RegistryKey> holder;
  {
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteInteger("n", 1);
    // Moving the key hands over its pending change, and the emptied key writes nothing when its
    // scope ends.
    holder.emplace(std::move(key));
  }
  EXPECT_FALSE(std::filesystem::exists(path_)) << "the moved-from key must not save";
  holder->WriteInteger("n", 2);
  // Destroying the holder saves once, with the later value 2.
  holder.reset();
  EXPECT_EQ(reg.OpenKey(kKey, false).ReadInteger("n"), 2);
}

// --- errors ---------------------------------------------------------------

struct TypeErrorCase {
  const char* label;
  const char* line;  // the value "v" as the file holds it, on line 4
  enum Read { kString, kInteger, kFloat } read;
  const char* error;
  // What the user is told is wrong on line 4; none for a value that is
  // missing, which is no fault of the file.
  const char* problem;
};

class RegistryTypeError : public TempRegistryTest,
                          public ::testing::WithParamInterface<TypeErrorCase> {};

TEST_P(RegistryTypeError, ReportsTheRegistryError) {
  WriteFileText(std::string("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]"
                            "\r\n") +
                GetParam().line + "\r\n");
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, false);
  auto read = [&] {
    switch (GetParam().read) {
      case TypeErrorCase::kString:
        key.ReadString("v");
        break;
      case TypeErrorCase::kInteger:
        key.ReadInteger("v");
        break;
      case TypeErrorCase::kFloat:
        key.ReadFloat("v");
        break;
    }
  };
  // The message is checked first, then the exception type and its details on a second read.
  EXPECT_EQ(ErrorOf(read), GetParam().error);
  try {
    read();
  } catch (const SettingsFileError& e) {
    EXPECT_EQ(e.GetKind(), SettingsFileError::Kind::Value);
    EXPECT_EQ(e.File(), path_);
    EXPECT_EQ(e.Line(), 4);
    EXPECT_EQ(e.Problem(), GetParam().problem ? GetParam().problem : "(not a file error)");
    return;
  } catch (const std::exception&) {
  }
  // This is reached only for an exception other than SettingsFileError, which must be a missing
  // value whose case has no problem.
  EXPECT_EQ(GetParam().problem, nullptr) << "not reported as an error of the file";
}

// hex(4) with two bytes is a dword of the wrong size, so it fails to get data instead of being a
// wrong type; a float needs eight bytes, so four bytes of hex count as a wrong type.
INSTANTIATE_TEST_SUITE_P(
    Reads, RegistryTypeError,
    ::testing::Values(
        TypeErrorCase{"dword_as_text", "\"v\"=dword:1", TypeErrorCase::kString,
                      "Invalid data type for 'v'",
                      "\"v\" holds a number (dword:) where text belongs"},
        TypeErrorCase{"binary_as_text", "\"v\"=hex:41,00", TypeErrorCase::kString,
                      "Invalid data type for 'v'", "\"v\" holds bytes (hex:) where text belongs"},
        TypeErrorCase{"text_as_integer", "\"v\"=\"30\"", TypeErrorCase::kInteger,
                      "Invalid data type for 'v'",
                      "\"v\" holds text where a number (dword:) belongs"},
        TypeErrorCase{"binary_as_integer", "\"v\"=hex:1e,00,00,00", TypeErrorCase::kInteger,
                      "Invalid data type for 'v'",
                      "\"v\" holds bytes (hex:) where a number (dword:) belongs"},
        TypeErrorCase{"short_dword", "\"v\"=hex(4):1e,00", TypeErrorCase::kInteger,
                      "Failed to get data for 'v'",
                      "\"v\" holds 2 bytes where a number (dword:) needs 4"},
        TypeErrorCase{"text_as_float", "\"v\"=\"1.2\"", TypeErrorCase::kFloat,
                      "Invalid data type for 'v'",
                      "\"v\" holds text where a number of 8 bytes (hex:) belongs"},
        TypeErrorCase{"dword_as_float", "\"v\"=dword:1", TypeErrorCase::kFloat,
                      "Invalid data type for 'v'",
                      "\"v\" holds a number (dword:) where a number of 8 bytes (hex:) belongs"},
        TypeErrorCase{"four_byte_float", "\"v\"=hex:00,00,80,3f", TypeErrorCase::kFloat,
                      "Invalid data type for 'v'",
                      "\"v\" holds bytes (hex:) where a number of 8 bytes (hex:) belongs"},
        TypeErrorCase{"missing_text", "\"w\"=\"x\"", TypeErrorCase::kString,
                      "Failed to get data for 'v'", nullptr},
        TypeErrorCase{"missing_integer", "\"w\"=dword:1", TypeErrorCase::kInteger,
                      "Failed to get data for 'v'", nullptr}),
    [](const auto& p) { return std::string(p.param.label); });

TEST_F(RegistryTest, ANameThatCannotBeStoredFailsToSet) {
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kSubKey, true);
  // A line break in a name cannot go into the file, so the write fails at once; the key stays
  // usable, and only fine is saved.
  EXPECT_EQ(ErrorOf([&] { key.WriteString("two\nlines", "x"); }),
            "Failed to set data for 'two\nlines'");
  key.WriteString("fine", "x");
  key.Close();
  EXPECT_EQ(reg.OpenKey(kSubKey, false).GetValueNames(), std::vector<std::string>{"fine"});
}

class UnwritableRegistryTest : public TempRegistryTest {
 protected:
  // A folder where the temporary file must go makes the write fail while
  // reading still works; permissions would not stop root.
  void SetUp() override {
    TempRegistryTest::SetUp();
    // A valid file is written first, so reads succeed and only replacing the file fails.
    WriteFileText("REGEDIT4\r\n");
    blocker_ = path_;
    blocker_ += ".tmp";
    // The temporary file's path is taken by a folder of the same name.
    std::filesystem::create_directories(blocker_);
  }
  std::filesystem::path blocker_;
};

TEST_F(UnwritableRegistryTest, CloseFailsToSetAndNamesTheCause) {
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, true);
  key.WriteString("User", "x");
  key.WriteString("msg", "y");
  std::string error = ErrorOf([&] { key.Close(); });
  // The message names the first value changed, User, not msg, and its cause includes the blocking
  // path; the file keeps its old text.
  EXPECT_EQ(error.rfind("Failed to set data for 'User': ", 0), 0u) << error;
  EXPECT_NE(error.find(blocker_.string()), std::string::npos) << error;
  EXPECT_EQ(FileText(), "REGEDIT4\r\n");
}

TEST_F(UnwritableRegistryTest, TheDestructorReportsTheErrorWithoutThrowing) {
  Registry reg(path_);
  ::testing::internal::CaptureStderr();
  {
    // A throwing destructor would end the whole process here.
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteString("User", "x");
  }
  std::string report = ::testing::internal::GetCapturedStderr();
  // With no caller to throw to, the destructor writes the same message and cause to standard
  // error.
  EXPECT_NE(report.find("Failed to set data for 'User'"), std::string::npos) << report;
  EXPECT_NE(report.find(blocker_.string()), std::string::npos) << report;
  EXPECT_EQ(FileText(), "REGEDIT4\r\n");
}

// --- damaged files ---------------------------------------------------------

class DamagedRegistryTest : public TempRegistryTest {
 protected:
  static constexpr const char* kDamaged =
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\r\n"
      "\"User\"=\"ann\"\r\n\r\n\"qual\"=dword:1e\r\n\"hi\"=dwrd:0000019e\r\n";

  std::filesystem::path Damaged(const char* suffix = "") const {
    std::filesystem::path p = path_;
    // Copies are named with .damaged, then .damaged.1, .damaged.2 and so on.
    p += std::string(".damaged") + suffix;
    return p;
  }
};

TEST_F(DamagedRegistryTest, ReadsReportTheFileAndLineAndLeaveTheFileAlone) {
  WriteFileText(kDamaged);
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, true);
  const std::string expected = path_.string() + " line 7: ";
  for (const auto& read : std::vector<std::function<void()>>{
           [&] { key.ValueExists("User"); }, [&] { key.ReadString("User"); },
           [&] { key.GetValueNames(); }, [&] { key.GetDataType("User"); }}) {
    std::string error = ErrorOf(read);
    EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
  }
  try {
    key.ReadString("User");
  } catch (const SettingsFileError& e) {
    EXPECT_EQ(e.GetKind(), SettingsFileError::Kind::Damaged);
    EXPECT_EQ(e.File(), path_);
    EXPECT_EQ(e.Line(), 7);
    EXPECT_EQ(e.Problem(), "unknown value type (expected \"text\", dword:, hex: or hex(n):)");
  }
  // Closing with nothing changed leaves the damaged file as it was and makes no copy.
  key.Close();
  EXPECT_EQ(FileText(), kDamaged);
  EXPECT_FALSE(std::filesystem::exists(Damaged()));
}

TEST_F(DamagedRegistryTest, AWriteKeepsACopyAndStartsAFreshFile) {
  WriteFileText(kDamaged);
  Registry reg(path_);
  {
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteInteger("hist", 2);
    key.Close();
  }
  // The damaged bytes are kept in a copy only the owner can read, and the new file holds just the
  // written value, so User from the damaged file is gone.
  EXPECT_EQ(ReadText(Damaged()), kDamaged);
  EXPECT_EQ(ModeOf(Damaged()), 0600u);
  RegistryKey key = reg.OpenKey(kKey, false);
  EXPECT_EQ(key.GetValueNames(), std::vector<std::string>{"hist"});
  EXPECT_EQ(key.ReadInteger("hist"), 2);
}

TEST_F(DamagedRegistryTest, AnEarlierCopyIsNeverOverwritten) {
  Registry reg(path_);
  // Each round damages the file anew with other text, so each round needs its own copy and the
  // numbers rise.
  for (int round = 0; round < 3; ++round) {
    WriteFileText("damaged #" + std::to_string(round));
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteInteger("hist", round);
    key.Close();
  }
  EXPECT_EQ(ReadText(Damaged()), "damaged #0");
  EXPECT_EQ(ReadText(Damaged(".1")), "damaged #1");
  EXPECT_EQ(ReadText(Damaged(".2")), "damaged #2");
}

// The user is told where the copy is as soon as the damage is found; the
// same damaged bytes are never copied twice, however often they are met.
TEST_F(DamagedRegistryTest, ACopyIsKeptOncePerDamagedContent) {
  Registry reg(path_);
  EXPECT_EQ(reg.KeepDamagedCopy(), std::filesystem::path()) << "no file, no copy";
  WriteFileText("REGEDIT4\r\n");
  EXPECT_EQ(reg.KeepDamagedCopy(), std::filesystem::path()) << "a sound file needs no copy";

  WriteFileText(kDamaged);
  // Asking again for the same damaged content returns the same copy instead of making another.
  EXPECT_EQ(reg.KeepDamagedCopy(), Damaged());
  EXPECT_EQ(reg.KeepDamagedCopy(), Damaged());
  {
    RegistryKey key = reg.OpenKey(kKey, true);
    key.WriteInteger("hist", 2);
    key.Close();
  }
  EXPECT_FALSE(std::filesystem::exists(Damaged(".1"))) << "the copy was made already";
  EXPECT_EQ(ReadText(Damaged()), kDamaged);

  WriteFileText("damaged otherwise");
  // Other damaged content gets the next number, and the first copy stays.
  EXPECT_EQ(reg.KeepDamagedCopy(), Damaged(".1"));
  EXPECT_EQ(ReadText(Damaged(".1")), "damaged otherwise");
  EXPECT_EQ(ReadText(Damaged()), kDamaged);
}

// --- flushing to the disk -------------------------------------------------

// A flush that fails must fail the write before anything replaces the
// file: renamed unflushed, the new file could be empty after a crash, and a
// damaged file replaced before its copy is flushed could be lost with it.
struct SyncFailureCase {
  const char* label;
  const char* before;    // the file's text
  const char* failing;   // the suffix of the file whose flush fails
  const char* leftOver;  // a suffix that must not exist afterwards
};

class RegistrySyncFailure : public TempRegistryTest,
                            public ::testing::WithParamInterface<SyncFailureCase> {};

TEST_P(RegistrySyncFailure, FailsTheWriteAndLeavesTheFileAsItWas) {
  WriteFileText(GetParam().before);
  std::filesystem::path failing = path_;
  failing += GetParam().failing;
  std::vector<std::filesystem::path> flushed;
  // The injected flush gets each file's descriptor and path; it records the path and fails with
  // EIO only for the chosen one, doing a real fsync otherwise.
  Registry reg(path_, [&](int fd, const std::filesystem::path& path) {
    flushed.push_back(path);
    if (path == failing) {
      errno = EIO;
      return -1;
    }
    return ::fsync(fd);
  });
  RegistryKey key = reg.OpenKey(kKey, true);
  key.WriteString("User", "x");

  const std::string error = ErrorOf([&] { key.Close(); });

  EXPECT_NE(std::find(flushed.begin(), flushed.end(), failing), flushed.end())
      << failing << " was never flushed";
  EXPECT_EQ(
      error.rfind("Failed to set data for 'User': " + failing.string() + ": cannot sync: ", 0), 0u)
      << error;
  // The registry file keeps its text, and the file whose flush failed has been removed.
  EXPECT_EQ(FileText(), GetParam().before);
  std::filesystem::path leftOver = path_;
  leftOver += GetParam().leftOver;
  EXPECT_FALSE(std::filesystem::exists(leftOver)) << leftOver;
}

// "not a registry file" is damage, so a copy is made and flushed before the fresh file is written;
// that flush failing stops the write.
INSTANTIATE_TEST_SUITE_P(
    Files, RegistrySyncFailure,
    ::testing::Values(SyncFailureCase{"temporary_file", "REGEDIT4\r\n", ".tmp", ".tmp"},
                      SyncFailureCase{"copy_of_a_damaged_file", "not a registry file", ".damaged",
                                      ".damaged"}),
    [](const auto& p) { return std::string(p.param.label); });

// --- one reading per operation ----------------------------------------------

// A held reading is used only while the file has its bytes: what another
// instance writes meanwhile is seen, and so are the lines of the file this
// one wrote, which an error must point to.
TEST_F(RegistryTest, AHeldReadingFollowsTheFile) {
  WriteFileText(
      "REGEDIT4\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava\\Games]\r\n\"g\"=\"1\"\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tallowmere\\Kestrava]\r\n"
      "\"a\"=dword:1\r\n\"b\"=\"text\"\r\n");
  Registry reg(path_);
  // The hold lives to the end of the test while both writes happen.
  const auto hold = reg.HoldReading();
  EXPECT_EQ(reg.OpenKey(kKey, false).ReadInteger("a"), 1);

  {
    Registry other(path_);
    RegistryKey key = other.OpenKey(kKey, false);
    key.WriteInteger("a", 2);
    key.Close();
  }
  // Another instance changed a to 2 while the reading was held, and this read sees it.
  EXPECT_EQ(reg.OpenKey(kKey, false).ReadInteger("a"), 2);

  // A value added to the first key moves "b" from line 8 to line 9.
  {
    // Although opened without create, the existing key still accepts a write.
    RegistryKey key = reg.OpenKey(kSubKey, false);
    key.WriteString("h", "2");
    key.Close();
  }
  RegistryKey key = reg.OpenKey(kKey, false);
  EXPECT_EQ(key.ReadInteger("a"), 2);
  try {
    key.ReadInteger("b");
    ADD_FAILURE() << "text read as a number";
  } catch (const SettingsFileError& e) {
    // After the write the file reads 1 header, 2 blank, 3 Games, 4 g, 5 h, 6 blank, 7 the key, 8
    // a, 9 b.
    EXPECT_EQ(e.Line(), 9) << FileText();
  }
}

// --- permissions ----------------------------------------------------------

class RegistryModes : public TempRegistryTest, public ::testing::WithParamInterface<mode_t> {};

TEST_P(RegistryModes, FolderIsPrivateAndFileIsOwnerOnly) {
  // Whatever the umask lets through, the folder ends as 0700 and the file as 0600.
  mode_t old = ::umask(GetParam());
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, true);
  key.WriteString("pw", "secret");
  key.Close();
  ::umask(old);
  EXPECT_EQ(ModeOf(path_.parent_path()), 0700u);
  EXPECT_EQ(ModeOf(path_), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Umasks, RegistryModes, ::testing::Values(0000, 0022, 0077));

TEST_F(RegistryTest, ReplacingAnOpenFileMakesItOwnerOnly) {
  WriteFileText("REGEDIT4\r\n");
  // The file starts out readable by group and others.
  std::filesystem::permissions(path_, std::filesystem::perms(0644));
  Registry reg(path_);
  RegistryKey key = reg.OpenKey(kKey, true);
  key.WriteString("pw", "secret");
  key.Close();
  EXPECT_EQ(ModeOf(path_), 0600u);
}

// --- where the file lives -------------------------------------------------

class DefaultPath : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("XDG_CONFIG_HOME", xdg_);
    Save("HOME", home_);
  }
  void TearDown() override {
    Restore("XDG_CONFIG_HOME", xdg_);
    Restore("HOME", home_);
  }

 private:
  // Records the variable only if it is set; an unset one stays empty, so Restore removes it again.
  static void Save(const char* name, std::optional<std::string>& slot) {
    if (const char* v = std::getenv(name)) slot = v;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> xdg_, home_;
};

TEST_F(DefaultPath, FollowsXdgConfigHomeElseHomeConfig) {
  ::setenv("HOME", "/home/tester", 1);
  ::setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
  // An absolute XDG_CONFIG_HOME wins, and an empty, relative or unset one falls back to .config
  // under HOME.
  EXPECT_EQ(DefaultRegistryPath(), "/xdg/conf/kestrava/registry.reg");
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(DefaultRegistryPath(), "/home/tester/.config/kestrava/registry.reg");
  ::setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored
  EXPECT_EQ(DefaultRegistryPath(), "/home/tester/.config/kestrava/registry.reg");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DefaultRegistryPath(), "/home/tester/.config/kestrava/registry.reg");
}

}  // namespace
}  // namespace kestrava::settings
