/*
 * Checks ServiceClient against a fake HttpTransport that records each call as "GET url", "POST
 * url" or "DISCONNECT" and answers with a canned reply or a thrown error. Login sends a
 * percent-encoded query and returns the reply unchanged. UploadCapture posts a multipart body of
 * seven fields plus the picture, then writes the reply to log.txt in the current folder. The
 * posted body is parsed back with ReadMultipart, so the checks cover part order and values rather
 * than exact bytes.
 */
#include "net/service_client.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/net/service_multipart_reader.h"
#include "support/work_dir.h"
#include "text/text_file.h"

namespace kestrava::net {
namespace {

namespace fs = std::filesystem;

// Records the calls and plays a canned reply or failure.
class FakeTransport : public HttpTransport {
 public:
  // The call is recorded before failing, so a failed request still shows in calls.
  std::string Get(const std::string& url) override {
    calls.push_back("GET " + url);
    if (failWith) throw std::runtime_error(*failWith);
    return reply;
  }
  std::string Post(const std::string& url, const std::string& body,
                   const std::string& contentType) override {
    calls.push_back("POST " + url);
    // Only the last posted body and type are kept, so a test parses them right after the post it
    // cares about.
    postedBody = body;
    postedContentType = contentType;
    if (failWith) throw std::runtime_error(*failWith);
    return reply;
  }
  void Disconnect() override { calls.push_back("DISCONNECT"); }

  std::vector<std::string> calls;
  std::string postedBody;
  std::string postedContentType;
  std::string reply = "Y";
  std::optional<std::string> failWith;
};

// Runs each test in a folder of its own, since the upload writes "log.txt"
// into the current directory.
class ServiceClientTest : public testing::Test {
 protected:
  static std::string ReadFile(const fs::path& path) { return testsupport::ReadWholeFile(path); }

  // The message holds markup, an ampersand, an apostrophe and quotes, so the upload's rewriting of
  // the message shows in the posted msg field.
  static UploadRequest Request(int pictureNumber) {
    UploadRequest request;
    request.user = "anna";
    request.password = "s3cr&t";
    request.pictureNumber = pictureNumber;
    request.message = "Go <b>team</b> & don't \"ass\"";
    request.gameName = "Half-Life 2";
    request.version = "1.2";
    request.jpeg = std::make_shared<std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{0xFF, 0xD8, 0x0D, 0x0A, 0x00, 0xFF, 0xD9});
    return request;
  }

  FakeTransport transport_;
  // Members initialise in declaration order: transport_ exists before client_ is built on it, and
  // dir_ is read from work_ only after work_ is built.
  ServiceClient client_{transport_, "http://cam.example"};
  testsupport::WorkDir work_{"kestrava-service"};
  const fs::path dir_ = work_.Path();
};

TEST_F(ServiceClientTest, LoginSendsEncodedQueryAndReturnsReplyUnchanged) {
  transport_.reply = "Y\r\n";
  EXPECT_EQ(client_.Login("myname", "ab", "1.2"), "Y\r\n");
  // Each of "&", "=", "#", "+", "%", "\" and "," goes out as %XX in upper-case hex; for example,
  // "a&b=c" becomes "a%26b%3Dc".
  EXPECT_EQ(client_.Login("a&b=c", "p#1+2%\\", "1,2"), "Y\r\n");
  EXPECT_EQ(
      transport_.calls,
      (std::vector<std::string>{
          "GET http://cam.example/camlogin.php?resu=myname&ssap=ab&ver=1.2",
          "GET http://cam.example/camlogin.php?resu=a%26b%3Dc&ssap=p%231%2B2%25%5C&ver=1%2C2"}));
}

TEST_F(ServiceClientTest, LoginFailurePassesThroughAndDisconnectIsSeparate) {
  transport_.failWith = "Socket Error # 10061\r\nConnection refused.";
  EXPECT_THROW(client_.Login("u", "p", "1.2"), std::runtime_error);
  client_.Disconnect();
  EXPECT_EQ(transport_.calls.back(), "DISCONNECT");
  // There are two calls, the failed GET and the disconnect, so Login does not disconnect on its
  // own.
  EXPECT_EQ(transport_.calls.size(), 2u);
}

class UploadPartsTest : public ServiceClientTest, public testing::WithParamInterface<int> {};

TEST_P(UploadPartsTest, PostsPartsInOrderWithPictureNumber) {
  const int number = GetParam();
  const std::string fileName = std::to_string(number) + ".jpg";
  transport_.reply = "OK";

  EXPECT_EQ(client_.UploadCapture(Request(number)), "OK");

  ASSERT_EQ(transport_.calls, std::vector<std::string>{"POST http://cam.example/users/upload.php"});
  const MultipartBody body = ReadMultipart(transport_.postedBody, transport_.postedContentType);
  ASSERT_TRUE(body.error.empty()) << body.error;
  // In msg, "<" and ">" are dropped, "&" becomes "*", the apostrophe is doubled, each double quote
  // becomes &quot; and the quoted word is masked with asterisks. The file name is the picture
  // number plus ".jpg", and the picture part has type "file".
  const std::vector<MultipartPart> expected{
      {"resu", "", "", "anna"},
      {"ssap", "", "", "s3cr&t"},
      {"fn", "", "", fileName},
      {"fnum", "", "", std::to_string(number)},
      {"msg", "", "", "Go bteam/b * don''t &quot;****&quot;"},
      {"game", "", "", "Half-Life 2"},
      {"ver", "", "", "1.2"},
      {"userfile", fileName, "file", std::string("\xFF\xD8\x0D\x0A\x00\xFF\xD9", 7)},
  };
  EXPECT_EQ(body.parts, expected);
  // The reply is saved with a CRLF after it.
  EXPECT_EQ(ReadFile(dir_ / "log.txt"), "OK\r\n");
}

// Range(1, 6) excludes its end, so pictures 1 to 5 are used.
INSTANTIATE_TEST_SUITE_P(PictureNumbers, UploadPartsTest, testing::Range(1, 6));

TEST_F(ServiceClientTest, UploadReplyReplacesLogAndComesBackAsIs) {
  transport_.reply = "first reply\r\nwith two lines";
  client_.UploadCapture(Request(1));
  transport_.reply = "U";
  EXPECT_EQ(client_.UploadCapture(Request(2)), "U");
  // Only the second reply remains: the log is replaced, not appended to.
  EXPECT_EQ(ReadFile(dir_ / "log.txt"), "U\r\n");
}

TEST_F(ServiceClientTest, UploadWithoutPictureSendsEmptyFilePart) {
  UploadRequest request = Request(3);
  request.jpeg.reset();
  client_.UploadCapture(request);
  const MultipartBody body = ReadMultipart(transport_.postedBody, transport_.postedContentType);
  ASSERT_TRUE(body.error.empty()) << body.error;
  ASSERT_EQ(body.parts.size(), 8u);
  // With jpeg reset, the picture part is still sent, with its file name and type but no bytes.
  EXPECT_EQ(body.parts.back(), (MultipartPart{"userfile", "3.jpg", "file", ""}));
}

TEST_F(ServiceClientTest, FailedPostLeavesLogAlone) {
  text::WriteTextFile("previous", "log.txt");
  transport_.failWith = "Read Timeout";
  EXPECT_THROW(client_.UploadCapture(Request(1)), std::runtime_error);
  // The log is written only after the post succeeds, so the earlier text stays.
  EXPECT_EQ(ReadFile(dir_ / "log.txt"), "previous\r\n");
}

TEST_F(ServiceClientTest, UnwritableLogIsAnErrorAfterThePost) {
  // A folder named log.txt makes the log write fail.
  fs::create_directory(dir_ / "log.txt");
  transport_.reply = "U";
  try {
    client_.UploadCapture(Request(1));
    FAIL() << "no error";
  } catch (const text::InOutError& error) {
    EXPECT_STREQ(error.what(), "File access denied");
  }
  // Only one call was made: the post went out before the log write failed.
  EXPECT_EQ(transport_.calls.size(), 1u);
}

TEST_F(ServiceClientTest, GameListAndHomePageUseServiceHost) {
  ::setenv("KESTRAVA_SERVICE_HOST", "127.0.0.1:9", 1);
  transport_.reply = "Quake\r\nQuakeWnd\r\n";
  EXPECT_EQ(RequestGameList(transport_), "Quake\r\nQuakeWnd\r\n");
  ::unsetenv("KESTRAVA_SERVICE_HOST");
  // RequestGameList takes the host from KESTRAVA_SERVICE_HOST, while HomePage uses the base URL
  // the client was built with plus a slash.
  EXPECT_EQ(transport_.calls, std::vector<std::string>{"GET http://127.0.0.1:9/gamelist.html"});
  EXPECT_EQ(client_.HomePage(), "http://cam.example/");
}

}  // namespace
}  // namespace kestrava::net
