// The service exchanges over the real HTTP client against a loopback server:
// the bytes that reach the service.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "net/game_list_text.h"
#include "net/http_client.h"
#include "net/service_client.h"
#include "support/net/loopback_server.h"
#include "support/net/service_multipart_reader.h"
#include "support/work_dir.h"

namespace kestrava::net {
namespace {

namespace fs = std::filesystem;
using test::Exchange;
using test::LoopbackServer;
using test::Reply;

// Builds a minimal 200 reply whose Content-Length matches the body, so the client knows where the
// reply ends.
std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Points the service host at a loopback server and runs in a folder of its
// own, since the upload writes "log.txt" into the current directory.
class ServiceLoopbackTest : public testing::Test {
 protected:
  // Saves KESTRAVA_SERVICE_HOST so TearDown can put it back, or clear it if it was unset, leaving
  // the variable as other tests found it.
  void SetUp() override {
    if (const char* value = std::getenv("KESTRAVA_SERVICE_HOST")) savedHost_ = value;
  }
  void TearDown() override {
    if (savedHost_)
      ::setenv("KESTRAVA_SERVICE_HOST", savedHost_->c_str(), 1);
    else
      ::unsetenv("KESTRAVA_SERVICE_HOST");
  }

  // ServiceClient built without a base URL reaches this server only through this variable.
  void UseServer(const LoopbackServer& server) {
    ::setenv("KESTRAVA_SERVICE_HOST", server.HostPort().c_str(), 1);
  }

  static std::string ReadFile(const fs::path& path) { return testsupport::ReadWholeFile(path); }

  std::optional<std::string> savedHost_;
  testsupport::WorkDir work_{"kestrava-loopback"};
  const fs::path dir_ = work_.Path();
};

struct LoginCase {
  std::string label;
  std::string user;
  std::string password;
  std::string version;
  std::string query;
};

class LoginRequestTest : public ServiceLoopbackTest,
                         public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginRequestTest, SendsExactRequest) {
  // One connection script holding one reply.
  LoopbackServer server({{Reply(Ok("Y"))}});
  UseServer(server);
  HttpClient http(MainWindowClientConfig());
  ServiceClient service(http);

  EXPECT_EQ(service.Login(GetParam().user, GetParam().password, GetParam().version), "Y");
  service.Disconnect();

  // The wait must succeed before AllRequests is read, so the compared request is complete.
  ASSERT_TRUE(server.WaitForExchanges(1));
  // The whole request must match: HTTP/1.1, a Host header with the loopback port, the main window
  // client's Accept and User-Agent headers, and no body.
  EXPECT_EQ(server.AllRequests(),
            std::vector<std::string>{"GET /camlogin.php?" + GetParam().query +
                                     " HTTP/1.1\r\n"
                                     "Host: " +
                                     server.HostPort() +
                                     "\r\n"
                                     "Accept: text/html, */*\r\n"
                                     "User-Agent: Mozilla/3.0 (compatible; Kestrava Library)\r\n"
                                     "\r\n"});
}

// Without the encoding, "&" and "=" would add parameters, "#" would cut the
// query, "\" would arrive as "/" and the rest would break the request line.
INSTANTIATE_TEST_SUITE_P(
    Queries, LoginRequestTest,
    testing::Values(LoginCase{"Plain", "myname", "ab", "1.2", "resu=myname&ssap=ab&ver=1.2"},
                    LoginCase{"AmpersandEquals", "a&ver=9", "x=y", "1.2",
                              "resu=a%26ver%3D9&ssap=x%3Dy&ver=1.2"},
                    LoginCase{"Hash", "anna", "pa#ss", "1.2", "resu=anna&ssap=pa%23ss&ver=1.2"},
                    LoginCase{"BackslashPlusPercent", "dom\\me", "+100%", "1.2",
                              "resu=dom%5Cme&ssap=%2B100%25&ver=1.2"},
                    LoginCase{"HighAndControlBytes", "J\xc3\xb6rg", "a\r\nb", "1,2",
                              "resu=J%C3%B6rg&ssap=a%0D%0Ab&ver=1%2C2"}),
    [](const auto& paramInfo) { return paramInfo.param.label; });

// Each of the five uploads gets its own connection script. The last reply differs, so the log and
// return value of each picture can be told apart.
TEST_F(ServiceLoopbackTest, UploadsPicturesOneToFiveWithTheirFields) {
  std::vector<test::ConnectionScript> scripts;
  for (int i = 1; i <= 5; ++i) scripts.push_back({Reply(Ok(i == 5 ? "U" : "OK"))});
  LoopbackServer server(scripts);
  UseServer(server);
  HttpClient http(MainWindowClientConfig());
  ServiceClient service(http);

  for (int number = 1; number <= 5; ++number) {
    UploadRequest request;
    request.user = "anna";
    request.password = "pw";
    request.pictureNumber = number;
    request.message = "It's <live>";
    request.gameName = "Quake";
    request.version = "1.2";
    // A picture larger than one send piece, holding every byte value.
    auto jpeg = std::make_shared<std::vector<std::uint8_t>>(70000);
    // Multiplying by 7, which is odd, steps through all 256 byte values in any 256 consecutive
    // indices; adding the number makes each picture differ.
    for (std::size_t i = 0; i < jpeg->size(); ++i)
      (*jpeg)[i] = static_cast<std::uint8_t>(i * 7 + number);
    request.jpeg = jpeg;

    EXPECT_EQ(service.UploadCapture(request), number == 5 ? "U" : "OK");
    EXPECT_EQ(ReadFile(dir_ / "log.txt"), number == 5 ? "U\r\n" : "OK\r\n");

    ASSERT_TRUE(server.WaitForExchanges(number));
    const std::string sent = server.AllRequests().back();
    // The raw request is split at the blank line. head keeps the last header's CRLF so every
    // header sits between two CRLFs, and body starts 4 bytes after headEnd.
    const std::size_t headEnd = sent.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    const std::string head = sent.substr(0, headEnd + 2);
    const std::string body = sent.substr(headEnd + 4);
    // Uploads go out as HTTP/1.0, unlike the HTTP/1.1 login and game list requests.
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /users/upload.php HTTP/1.0");
    const std::size_t typeAt = head.find("\r\nContent-Type: ");
    ASSERT_NE(typeAt, std::string::npos);
    // 16 is the length of "\r\nContent-Type: " (2 + 14). The value runs to the next CRLF, which
    // the kept final CRLF guarantees exists.
    const std::string contentType =
        head.substr(typeAt + 16, head.find("\r\n", typeAt + 2) - typeAt - 16);
    // The declared Content-Length must equal the bytes that followed the head.
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);

    const MultipartBody parts = ReadMultipart(body, contentType);
    ASSERT_TRUE(parts.error.empty()) << parts.error;
    const std::string fileName = std::to_string(number) + ".jpg";
    const std::vector<MultipartPart> expected{
        {"resu", "", "", "anna"},
        {"ssap", "", "", "pw"},
        {"fn", "", "", fileName},
        {"fnum", "", "", std::to_string(number)},
        {"msg", "", "", "It''s live"},
        {"game", "", "", "Quake"},
        {"ver", "", "", "1.2"},
        {"userfile", fileName, "file", std::string(jpeg->begin(), jpeg->end())},
    };
    EXPECT_EQ(parts.parts, expected) << "picture " << number;
  }
  // Five POSTs gave five accepted connections, so no connection is reused between uploads.
  EXPECT_EQ(server.AcceptedConnections(), 5) << "every POST goes out on a new connection";
}

TEST_F(ServiceLoopbackTest, GameListIsFetchedWithTheDialogsClient) {
  LoopbackServer server({{Reply(Ok("Quake\r\nQuakeWnd\r\nDoom\r\n"))}});
  UseServer(server);
  // This config sends a different User-Agent from MainWindowClientConfig, as the expected request
  // below shows.
  HttpClient http(GameListClientConfig());

  const std::string reply = RequestGameList(http);

  // Three lines with one trailing break pair into one full entry and one whose identifier is
  // empty.
  EXPECT_EQ(PairGameListLines(SplitGameListLines(reply)),
            (std::vector<GameListEntry>{{"Quake", "QuakeWnd"}, {"Doom", ""}}));
  ASSERT_TRUE(server.WaitForExchanges(1));
  EXPECT_EQ(server.AllRequests(),
            std::vector<std::string>{"GET /gamelist.html HTTP/1.1\r\n"
                                     "Host: " +
                                     server.HostPort() +
                                     "\r\n"
                                     "Accept: text/html, */*\r\n"
                                     "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                     "\r\n"});
}

}  // namespace
}  // namespace kestrava::net
