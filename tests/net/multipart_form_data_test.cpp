/*
 * Checks the multipart form body writer against exact bytes. A MultipartFormData made from a time
 * point fixes its boundary (27 hyphens plus 15 local-time digits) and the Content-Type header that
 * names it. Fields and files are then appended in order, and CloseBody writes the closing
 * delimiter. FirstField tracks whether a field may still start without a leading line break.
 * CloseBody also rewinds Position so Read can copy the finished bytes out.
 */
#include "net/multipart_form_data.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "support/local_time.h"

namespace kestrava::net {
namespace {

using std::chrono::system_clock;

using testsupport::LocalMoment;

// Shared by every expected boundary; with the 15 digits after it, the boundary is the 42
// characters checked below.
const std::string kHyphens(27, '-');

struct BoundaryCase {
  system_clock::time_point when;
  std::string digits;
};

class MakeBoundaryTest : public testing::TestWithParam<BoundaryCase> {};

TEST_P(MakeBoundaryTest, HyphensThenLocalTimeDigits) {
  const std::string boundary = MultipartFormData::MakeBoundary(GetParam().when);
  EXPECT_EQ(boundary, kHyphens + GetParam().digits);
  EXPECT_EQ(boundary.size(), 42u);
}

// The digits read month, day, two-digit year, hour, minute, second, then three-place milliseconds:
// 2026-12-07 13:05:09.042 gives 12 07 26 13 05 09 042. The 2000 and 1999 rows show each field
// zero-padded and the year cut to two digits.
INSTANTIATE_TEST_SUITE_P(
    Times, MakeBoundaryTest,
    testing::Values(BoundaryCase{LocalMoment(2026, 12, 7, 13, 5, 9, 42), "120726130509042"},
                    BoundaryCase{LocalMoment(2000, 1, 2, 0, 0, 0, 0), "010200000000000"},
                    BoundaryCase{LocalMoment(2009, 10, 31, 23, 59, 59, 999), "103109235959999"},
                    BoundaryCase{LocalMoment(1999, 6, 15, 9, 8, 7, 5), "061599090807005"}));

// Size stays 0 until a part is appended, and FirstField starts true so the first field goes out
// without a leading line break.
TEST(MultipartStream, CreationFixesBoundaryAndContentType) {
  const auto when = LocalMoment(2026, 12, 7, 13, 5, 9, 42);
  MultipartFormData body(when);
  EXPECT_EQ(body.Boundary(), kHyphens + "120726130509042");
  EXPECT_EQ(body.ContentType(), "multipart/form-data; boundary=" + kHyphens + "120726130509042");
  EXPECT_TRUE(body.FirstField());
  EXPECT_EQ(body.Size(), 0u);
  // Two bodies made within the same millisecond share their boundary.
  EXPECT_EQ(MultipartFormData(when + std::chrono::microseconds(999)).Boundary(), body.Boundary());
}

class MultipartBodyTest : public testing::Test {
 protected:
  // Every body here starts from the same moment, so delimiter_, the "--" plus boundary that opens
  // each part, is the same for all of them.
  MultipartFormData body_{LocalMoment(2026, 12, 7, 13, 5, 9, 42)};
  const std::string delimiter_ = "--" + kHyphens + "120726130509042";
};

// The first field opens straight with its delimiter, and every later part opens with CRLF and then
// the delimiter. CloseBody adds CRLF, the delimiter and "--\r\n". The file part carries filename
// and Content-Type headers, and its bytes are copied as they are, line-break bytes included.
TEST_F(MultipartBodyTest, TwoFieldsAndFileGiveExactBytes) {
  const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0x00, 0x0D, 0x0A, 0xFF, 0xD9};
  body_.AppendFieldPart("resu", "anna");
  body_.AppendFieldPart("fn", "1.jpg");
  body_.AppendFilePart("userfile", "1.jpg", jpeg, "file");
  body_.CloseBody();

  const std::string expected = delimiter_ +
                               "\r\n"
                               "Content-Disposition: form-data; name=\"resu\"\r\n"
                               "\r\n"
                               "anna\r\n" +
                               delimiter_ +
                               "\r\n"
                               "Content-Disposition: form-data; name=\"fn\"\r\n"
                               "\r\n"
                               "1.jpg\r\n" +
                               delimiter_ +
                               "\r\n"
                               "Content-Disposition: form-data; name=\"userfile\"; "
                               "filename=\"1.jpg\"\r\n"
                               "Content-Type: file\r\n"
                               "\r\n" +
                               std::string("\xFF\xD8\x00\x0D\x0A\xFF\xD9", 7) + "\r\n" +
                               delimiter_ + "--\r\n";
  EXPECT_EQ(body_.Bytes(), expected);
}

// Neither quotes in a name nor line breaks in a value are escaped; the text goes into the body
// exactly as given.
TEST_F(MultipartBodyTest, ValuesAndNamesGoOutUnchanged) {
  body_.AppendFieldPart("msg", "100% \"quoted\" it's\r\nnext line\n");
  body_.AppendFieldPart("na\"me", "");
  body_.CloseBody();
  EXPECT_EQ(body_.Bytes(), delimiter_ +
                               "\r\nContent-Disposition: form-data; name=\"msg\"\r\n\r\n"
                               "100% \"quoted\" it's\r\nnext line\n\r\n" +
                               delimiter_ +
                               // An empty value: the header block runs straight into the
                               // closing delimiter's line break.
                               "\r\nContent-Disposition: form-data; name=\"na\"me\"\r\n\r\n\r\n" +
                               delimiter_ + "--\r\n");
}

TEST_F(MultipartBodyTest, EmptyFileAsFirstPartKeepsDelimitersOnTheirOwnLines) {
  body_.AppendFilePart("userfile", "2.jpg", std::vector<std::uint8_t>{}, "file");
  EXPECT_TRUE(body_.FirstField()) << "a file part does not count as a field";
  body_.AppendFieldPart("ver", "1.2");
  body_.CloseBody();
  // The file part always starts with a line break; the field after it must
  // too, or its delimiter would not start a line.
  EXPECT_EQ(body_.Bytes(), "\r\n" + delimiter_ +
                               "\r\nContent-Disposition: form-data; name=\"userfile\"; "
                               "filename=\"2.jpg\"\r\nContent-Type: file\r\n\r\n\r\n" +
                               delimiter_ +
                               "\r\nContent-Disposition: form-data; name=\"ver\"\r\n\r\n1.2\r\n" +
                               delimiter_ + "--\r\n");
}

// Appending a field leaves Position at the end; CloseBody moves it back to 0 so Read starts from
// the first byte.
TEST_F(MultipartBodyTest, CloseBodyRewindsAndResetsFirstField) {
  body_.AppendFieldPart("a", "b");
  EXPECT_FALSE(body_.FirstField());
  EXPECT_EQ(body_.Position(), body_.Size());
  body_.CloseBody();
  EXPECT_TRUE(body_.FirstField());
  EXPECT_EQ(body_.Position(), 0u);

  // The buffer is 10 bytes longer than the body, so the count Read returns shows it stops at
  // Size() rather than filling the buffer.
  std::string read(body_.Size() + 10, '?');
  EXPECT_EQ(body_.Read(read.data(), read.size()), body_.Size());
  read.resize(body_.Size());
  EXPECT_EQ(read, body_.Bytes());
  EXPECT_EQ(body_.Read(read.data(), 1), 0u) << "nothing left after the end";
}

}  // namespace
}  // namespace kestrava::net
