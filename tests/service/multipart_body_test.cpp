// Multipart bodies: the program's upload read exactly, and hostile or
// damaged bodies refused with a reason.

#include "service/site/multipart_body.h"

#include <gtest/gtest.h>

#include <string>

#include "service/site/upload_form.h"
#include "test_jpeg.h"
#include "upload_body.h"

namespace kestrava::service {
namespace {

using test::kTestBoundary;
using test::UploadBody;
using test::UploadFields;

// The Content-Type to test and the boundary expected from it, or nullopt when none may be found.
struct BoundaryCase {
  std::string contentType;
  std::optional<std::string> boundary;
};

class ServiceMultipartBoundaryTest : public testing::TestWithParam<BoundaryCase> {};

TEST_P(ServiceMultipartBoundaryTest, FindsTheBoundaryOrNothing) {
  // Each case is run on its own through MultipartBoundary alone, without parsing any body.
  EXPECT_EQ(MultipartBoundary(GetParam().contentType), GetParam().boundary);
}

// The media type and parameter name match without case, and a quoted value keeps its space and
// semicolon. No boundary is found for a missing, empty or unclosed value, one of 71 characters,
// one with a control byte, another multipart subtype, a non-multipart type, or an empty header.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceMultipartBoundaryTest,
    testing::Values(BoundaryCase{"multipart/form-data; boundary=---123", "---123"},
                    BoundaryCase{"Multipart/Form-Data;BOUNDARY=abc", "abc"},
                    BoundaryCase{"multipart/form-data; charset=utf-8; boundary=\"a b;c\"", "a b;c"},
                    BoundaryCase{"multipart/form-data", std::nullopt},
                    BoundaryCase{"multipart/form-data; boundary=", std::nullopt},
                    BoundaryCase{"multipart/form-data; boundary=\"unclosed", std::nullopt},
                    BoundaryCase{"multipart/form-data; boundary=" + std::string(71, 'b'),
                                 std::nullopt},
                    BoundaryCase{"multipart/form-data; boundary=a\x01"
                                 "b",
                                 std::nullopt},
                    BoundaryCase{"multipart/mixed; boundary=abc", std::nullopt},
                    BoundaryCase{"text/plain; boundary=abc", std::nullopt},
                    BoundaryCase{"", std::nullopt}));

// Bytes a JPEG may hold that look like multipart syntax.
std::string HostileBinary() {
  // Appends a NUL, CR LF, "--" and only the first ten characters of the boundary, then the whole
  // boundary followed by "X". Neither may end the file part.
  std::string bytes = test::MakeJpeg(64, 48);
  bytes +=
      std::string("\0\r\n--", 5) + std::string(kTestBoundary).substr(0, 10) + "\r\n\r\n\xff\xd9";
  bytes += "\r\n--" + std::string(kTestBoundary) + "X not a delimiter\r\n";
  return bytes;
}

TEST(ServiceParseMultipartTest, ReadsTheProgramsUploadWithBinaryBytesExactly) {
  // An empty message too: its part's content is empty.
  const UploadFields fields{"bob", "secret", 3, "", "SuperTuxKart", "1,2", HostileBinary()};
  const std::string body = UploadBody(fields);
  const MultipartResult result = ParseMultipart(body, kTestBoundary);
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.parts.size(), 8u);
  EXPECT_EQ(result.parts[0].name, "resu");
  EXPECT_EQ(result.parts[0].content, "bob");
  EXPECT_EQ(result.parts[2].content, "3.jpg");
  EXPECT_EQ(result.parts[4].name, "msg");
  EXPECT_EQ(result.parts[4].content, "");
  EXPECT_EQ(result.parts[6].content, "1,2");
  const MultipartPart& file = result.parts[7];
  EXPECT_EQ(file.name, "userfile");
  EXPECT_EQ(file.filename, "3.jpg");
  // The file part's Content-Type is "file", and its content must equal the hostile bytes exactly,
  // NUL and all.
  EXPECT_EQ(file.contentType, "file");
  EXPECT_EQ(file.content, fields.jpeg);
  EXPECT_EQ(result.parts[0].filename, std::nullopt);
}

TEST(ServiceParseMultipartTest, SkipsPreambleAndEpilogue) {
  // The text before the first delimiter and after the closing "--B--" is dropped, not read as a
  // part.
  const std::string body =
      "preamble\r\n--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--\r\nepilogue";
  const MultipartResult result = ParseMultipart(body, "B");
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.parts.size(), 1u);
  EXPECT_EQ(result.parts[0].content, "1");
}

TEST(ServiceParseMultipartTest, ReadsQuotedParametersWithEscapes) {
  // The header name is lowercase, the filename comes before name, and the filename holds a
  // backslash-escaped quote, which must be unescaped to a plain quote.
  const std::string body =
      "--B\r\ncontent-disposition: form-data; filename=\"x\\\"y.jpg\"; name=\"f\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n\xff\xd8\r\n--B--";
  const MultipartResult result = ParseMultipart(body, "B");
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.parts[0].name, "f");
  EXPECT_EQ(result.parts[0].filename, "x\"y.jpg");
  EXPECT_EQ(result.parts[0].contentType, "image/jpeg");
}

struct HostileCase {
  std::string label;
  std::string body;
};

class ServiceHostileMultipartTest : public testing::TestWithParam<HostileCase> {};

// Each refusal returns an error and no parts at all, never the parts read before the fault.
TEST_P(ServiceHostileMultipartTest, IsRefusedWithAReason) {
  const MultipartResult result = ParseMultipart(GetParam().body, "B");
  EXPECT_NE(result.error, "");
  EXPECT_TRUE(result.parts.empty());
}

// A part with no delimiter after it, so any case built on it is cut off or continues with junk.
const std::string kPart = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue";

// CutAfterDelimiter ends right after "--B", with neither CR LF nor "--". TooManyParts repeats a
// well-formed part 40 times, so only its count can make it fail. HugeHead has a name of 10000
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceHostileMultipartTest,
    testing::Values(
        HostileCase{"Empty", ""}, HostileCase{"NoBoundaryAtAll", "just some bytes"},
        HostileCase{"OtherBoundary",
                    "--C\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--C--"},
        HostileCase{"CutInContent", kPart},
        HostileCase{"CutInHead", "--B\r\nContent-Disposition: form-da"},
        HostileCase{"CutAfterDelimiter", kPart + "\r\n--B"},
        HostileCase{"NoDisposition", "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B--"},
        HostileCase{"NoHeaders", "--B\r\n\r\nx\r\n--B--"},
        HostileCase{"NotFormData",
                    "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--B--"},
        HostileCase{"NoName", "--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--"},
        HostileCase{"HeaderWithoutColon", "--B\r\nContent-Disposition form-data\r\n\r\nx\r\n--B--"},
        HostileCase{"UnclosedQuote",
                    "--B\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--B--"},
        HostileCase{"GarbageAfterDelimiter", kPart + "\r\n--B junk\r\n--B--"},
        HostileCase{"HugeHead", "--B\r\nContent-Disposition: form-data; name=\"" +
                                    std::string(10000, 'a') + "\"\r\n\r\nx\r\n--B--"},
        HostileCase{"TooManyParts",
                    [] {
                      std::string body;
                      for (int i = 0; i < 40; ++i) {
                        body += "--B\r\nContent-Disposition: form-data; name=\"p\"\r\n\r\nx\r\n";
                      }
                      return body + "--B--";
                    }()}),
    [](const testing::TestParamInfo<HostileCase>& caseInfo) { return caseInfo.param.label; });

class ServiceUploadFormTest : public testing::Test {
 protected:
  static MultipartResult Parse(const std::string& body) {
    // Uses kTestBoundary, the same boundary UploadBody writes.
    return ParseMultipart(body, kTestBoundary);
  }
  // The parts of the fields' upload; they view body_.
  std::vector<MultipartPart> Parts() {
    body_ = UploadBody(fields_);
    return Parse(body_).parts;
  }

  // Picture number 4, later checked as pictureNumber. Tests may change these fields before
  // building a body.
  UploadFields fields_{"bob", "secret", 4, "gg", "Xonotic", "1.2", test::MakeJpeg(8, 8)};
  std::string body_;
};

TEST_F(ServiceUploadFormTest, ReadsTheEightParts) {
  const std::string body = UploadBody(fields_);
  const UploadFormResult result = ReadUploadForm(Parse(body).parts);
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(result.form.user, "bob");
  EXPECT_EQ(result.form.password, "secret");
  EXPECT_EQ(result.form.pictureNumber, 4);
  EXPECT_EQ(result.form.message, "gg");
  EXPECT_EQ(result.form.game, "Xonotic");
  EXPECT_EQ(result.form.version, "1.2");
  EXPECT_EQ(result.form.jpeg, fields_.jpeg);
}

TEST_F(ServiceUploadFormTest, RefusesEachMissingPart) {
  // Each of the eight parts is removed in turn from a fresh parse, and the error must name that
  // part.
  for (const std::string& name :
       std::vector<std::string>{"resu", "ssap", "fn", "fnum", "msg", "game", "ver", "userfile"}) {
    auto parts = Parts();
    std::erase_if(parts, [&](const MultipartPart& part) { return part.name == name; });
    const UploadFormResult result = ReadUploadForm(parts);
    EXPECT_EQ(result.error, "missing part \"" + name + "\"") << name;
  }
}

TEST_F(ServiceUploadFormTest, RefusesARepeatedPart) {
  auto parts = Parts();
  // parts[1] is ssap, so appending a copy of it sends ssap twice.
  parts.push_back(parts[1]);
  EXPECT_EQ(ReadUploadForm(parts).error, "part \"ssap\" sent twice");
}

TEST_F(ServiceUploadFormTest, RefusesPictureNumbersThatAreNotNumbers) {
  // parts[3] is fnum. It is refused when empty, when it has letters, a sign, a fraction or a
  // leading space, and at values as large as 100000.
  for (const std::string& number :
       std::vector<std::string>{"", "x", "-1", "1.5", "+1", " 1", "100000", "99999999999"}) {
    auto parts = Parts();
    parts[3].content = number;
    EXPECT_EQ(ReadUploadForm(parts).error, "part \"fnum\" is not a picture number") << number;
  }
}

TEST_F(ServiceUploadFormTest, RefusesOverlongTexts) {
  // Both limits are inclusive: exactly kMaxMessageBytes and kMaxGameBytes pass, and one more byte
  // fails. The message is restored before the game is lengthened, so only one field is over its
  // limit at a time.
  fields_.message = std::string(kMaxMessageBytes, 'm');
  fields_.game = std::string(kMaxGameBytes, 'g');
  EXPECT_EQ(ReadUploadForm(Parse(UploadBody(fields_)).parts).error, "");
  fields_.message += "m";
  EXPECT_NE(ReadUploadForm(Parse(UploadBody(fields_)).parts).error, "");
  fields_.message.pop_back();
  fields_.game += "g";
  EXPECT_NE(ReadUploadForm(Parse(UploadBody(fields_)).parts).error, "");
}

}  // namespace
}  // namespace kestrava::service
