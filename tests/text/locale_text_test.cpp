/*
 * Checks how the text helpers format times, dates and decimals under the C locale and under a
 * German one. Each fixture saves the process locale in SetUp and puts it back in TearDown, so a
 * test's setlocale call does not leak into the next test. The German suite also builds its locale
 * once per suite and points LOCPATH at it for each test.
 */
#include "text/locale_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include <stdlib.h>

#include "support/work_dir.h"

namespace kestrava::text {
namespace {

using std::chrono::system_clock;

// 7 December 2026, 13:05:09.042 in local time, whatever the time zone.
system_clock::time_point LocalMoment(int hour = 13, int minute = 5, int second = 9) {
  // mktime counts tm_mon from zero and tm_year from 1900, so 11 and 126 give December 2026; a
  // tm_isdst of -1 lets it decide daylight saving itself.
  std::tm parts{};
  parts.tm_year = 2026 - 1900;
  parts.tm_mon = 11;
  parts.tm_mday = 7;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  // The 42 ms tail checks that the time texts drop fractions of a second.
  return system_clock::from_time_t(std::mktime(&parts)) + std::chrono::milliseconds(42);
}

// Restores the locale the test found.
class LocaleTest : public testing::Test {
 protected:
  // The returned text is copied because setlocale may overwrite it on its next call.
  void SetUp() override { saved_ = std::setlocale(LC_ALL, nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

using CLocaleTest = LocaleTest;

TEST_F(CLocaleTest, PlainForms) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(LongTimeText(LocalMoment()), "13:05:09");
  EXPECT_EQ(LongTimeText(LocalMoment(0, 0, 0)), "00:00:00");
  EXPECT_EQ(DateTimeText(LocalMoment()), "12/07/26 13:05:09");
}

struct DecimalCase {
  double value;
  std::string expected;
};

class DecimalTextTest : public LocaleTest, public testing::WithParamInterface<DecimalCase> {};

TEST_P(DecimalTextTest, ShortestTextWithPoint) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  EXPECT_EQ(DecimalText(GetParam().value), GetParam().expected);
}

// 0.1 + 0.2 is not exactly 0.3 as a double, so the expected text is the shortest one that reads
// back to that same value.
INSTANTIATE_TEST_SUITE_P(Values, DecimalTextTest,
                         testing::Values(DecimalCase{1.2, "1.2"}, DecimalCase{2.0, "2"},
                                         DecimalCase{0.1 + 0.2, "0.30000000000000004"},
                                         DecimalCase{-0.5, "-0.5"}, DecimalCase{0.0, "0"}));

// de_DE is rarely installed on build machines, so the test compiles it into a
// folder of its own with localedef and points LOCPATH there.
class GermanLocaleTest : public LocaleTest {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<testsupport::TempDir>("kestrava-locale");
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (*folder_ / "de_DE.UTF-8") + "' >/dev/null 2>&1";
    // A failed build only leaves built_ false; each test then skips in SetUp rather than failing.
    built_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { folder_.reset(); }
  void SetUp() override {
    LocaleTest::SetUp();
    if (!built_) GTEST_SKIP() << "localedef could not build de_DE.UTF-8 here";
    ::setenv("LOCPATH", folder_->Path().c_str(), 1);
    // LOCPATH has to be set before this call for the locale built in the suite's folder to be
    // found.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  }
  void TearDown() override {
    LocaleTest::TearDown();
    ::unsetenv("LOCPATH");
  }

  static inline std::unique_ptr<testsupport::TempDir> folder_;
  static inline bool built_ = false;
};

TEST_F(GermanLocaleTest, UsesCommaAndGermanDate) {
  EXPECT_EQ(DecimalText(1.2), "1,2");
  EXPECT_EQ(LongTimeText(LocalMoment()), "13:05:09");
  EXPECT_EQ(DateTimeText(LocalMoment()), "07.12.2026 13:05:09");
}

}  // namespace
}  // namespace kestrava::text
