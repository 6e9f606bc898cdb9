// The capture file's name and how it is written.

#include "capture/capture_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "support/local_time.h"
#include "support/work_dir.h"

namespace kestrava {
namespace {

using testsupport::ReadBytes;
using testsupport::TempDir;

using testsupport::LocalFields;

// Each row pairs broken-down local fields with the stamp CaptureStamp should make from them.
struct StampCase {
  std::tm when;
  const char* expected;
};

class CaptureStampTable : public ::testing::TestWithParam<StampCase> {};

TEST_P(CaptureStampTable, MonthDayTwoDigitYearHourMinuteSecond) {
  EXPECT_EQ(CaptureStamp(GetParam().when), GetParam().expected);
}

// The fields come in the order month, day, two-digit year, hour, minute, second, each unpadded.
// For example, 2026-12-07 09:05:03 gives 12, 7, 26, 9, 5, 3, which makes 12726953.
INSTANTIATE_TEST_SUITE_P(
    Dates, CaptureStampTable,
    ::testing::Values(StampCase{LocalFields(2026, 12, 7, 9, 5, 3), "12726953"},
                      // Two moments with one stamp: the fields have no fixed width.
                      StampCase{LocalFields(2026, 1, 11, 1, 2, 3), "11126123"},
                      StampCase{LocalFields(2026, 11, 1, 1, 2, 3), "11126123"},
                      StampCase{LocalFields(2000, 1, 1, 0, 0, 0), "1100000"},
                      StampCase{LocalFields(2009, 12, 31, 23, 59, 59), "123109235959"},
                      StampCase{LocalFields(1999, 6, 15, 12, 30, 0), "6159912300"}));

// The time_point goes through mktime of the same local fields, so the stamp matches the table's
// first row in any time zone.
TEST(CaptureStamp, UsesLocalTimeOfTheMoment) {
  std::tm local = LocalFields(2026, 12, 7, 9, 5, 3);
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(CaptureStamp(when), "12726953");
}

class SaveCaptureFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Both byte runs open with FF D8 and close with FF D9, and they differ, so the files written
  // from them can be told apart.
  const std::vector<unsigned char> first_{0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
  const std::vector<unsigned char> second_{0xFF, 0xD8, 9, 0xFF, 0xD9};
};

TEST_F(SaveCaptureFileTest, WritesTheBytesUnderTheStampedName) {
  const std::string name = SaveCaptureFile(dir_.Path().string(), "12726953", first_);
  EXPECT_EQ(name, dir_ / "12726953.jpg");
  EXPECT_EQ(ReadBytes(name), first_);
}

// A taken name gets -2, then -3, and so on. The first file keeps its own bytes.
TEST_F(SaveCaptureFileTest, NeverReplacesAnEarlierPicture) {
  const std::string start = dir_.Path().string();
  EXPECT_EQ(SaveCaptureFile(start, "11126123", first_), dir_ / "11126123.jpg");
  EXPECT_EQ(SaveCaptureFile(start, "11126123", second_), dir_ / "11126123-2.jpg");
  EXPECT_EQ(SaveCaptureFile(start, "11126123", second_), dir_ / "11126123-3.jpg");
  EXPECT_EQ(ReadBytes(dir_ / "11126123.jpg"), first_);
  EXPECT_EQ(ReadBytes(dir_ / "11126123-2.jpg"), second_);
}

// A free suffix below a taken one is used first: -2 here, then -3 is skipped because it exists,
// giving -4.
TEST_F(SaveCaptureFileTest, TakesTheFirstFreeSuffix) {
  std::ofstream(dir_ / "5512000.jpg") << "earlier";
  std::ofstream(dir_ / "5512000-3.jpg") << "earlier";
  EXPECT_EQ(SaveCaptureFile(dir_.Path().string(), "5512000", first_), dir_ / "5512000-2.jpg");
  EXPECT_EQ(SaveCaptureFile(dir_.Path().string(), "5512000", first_), dir_ / "5512000-4.jpg");
  EXPECT_EQ(testsupport::ReadWholeFile(dir_ / "5512000-3.jpg"), "earlier");
}

TEST_F(SaveCaptureFileTest, EmptyDirectoryMeansTheCurrentOne) {
  const testsupport::CurrentDirectory inside(dir_.Path());
  // With an empty directory, the returned name is bare, with no leading slash.
  EXPECT_EQ(SaveCaptureFile("", "12726953", first_), "12726953.jpg");
  EXPECT_EQ(ReadBytes(dir_ / "12726953.jpg"), first_);
}

TEST_F(SaveCaptureFileTest, UncreatableFileNamesTheFullPath) {
  // Tests run as root, so permissions cannot make a folder unwritable: a
  // folder that does not exist, and one whose parent is a plain file, can.
  std::ofstream(dir_ / "plain") << "not a folder";
  for (const std::string& start : {dir_ / "missing", dir_ / "plain/sub"}) {
    // The error names the directory joined with the file name.
    const std::string expected = start + "/12726953.jpg";
    try {
      SaveCaptureFile(start, "12726953", first_);
      ADD_FAILURE() << "no error for " << start;
    } catch (const CaptureFileError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot create file " + expected);
      EXPECT_EQ(error.Path(), expected);
    }
  }
}

TEST_F(SaveCaptureFileTest, FailedWriteLeavesNoPartialFile) {
  // A file size limit below the picture's size makes the write fail half way,
  // as a full disk would.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Ignoring SIGXFSZ makes going over the limit fail the write instead of the signal ending the
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // Three bytes is below first_'s seven, so the write fails part way through.
  small.rlim_cur = 3;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    SaveCaptureFile(dir_.Path().string(), "12726953", first_);
  } catch (const CaptureFileError& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(message.rfind("Cannot write file " + (dir_ / "12726953.jpg"), 0), 0u) << message;
  // No file of the picture's name is left behind after the failed write.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "12726953.jpg"));
}

}  // namespace
}  // namespace kestrava
