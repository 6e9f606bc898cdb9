// Clients that try to hold or flood the real service: slow and cut-short
// requests, heads and bodies beyond the caps, password guessing.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "raw_connection.h"
#include "service_fixture.h"
#include "test_jpeg.h"

namespace kestrava::service::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string UploadHead(std::size_t length) {
  return "POST /users/upload.php HTTP/1.1\r\nHost: x\r\nContent-Type: " + UploadContentType() +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

class ServiceHostileClientsTest : public ServiceFixture {
 protected:
  // Sends bytes one at a time, 100 ms apart, until the service closes the
  // connection; returns how long that took, or nothing if it never did.
  static std::optional<Clock::duration> TrickleUntilDropped(RawConnection& connection,
                                                            const std::string& bytes) {
    const auto start = Clock::now();
    for (const char c : bytes) {
      bool closed = false;
      connection.ReadUntilClosed(100ms, &closed);
      if (closed || !connection.Send(std::string(1, c))) return Clock::now() - start;
    }
    return std::nullopt;
  }
};

TEST_F(ServiceHostileClientsTest, AClientSendingItsHeadByteByByteIsDropped) {
  Start({"--request-timeout", "1"});
  RawConnection slow(Service().Port());
  std::optional<Clock::duration> dropped;
  std::thread trickle([&] {
    // 200 bytes at 10 a second would take 20 s.
    dropped = TrickleUntilDropped(
        slow, "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(200, 'p') + "\r\n\r\n");
  });
  // Meanwhile the service answers others at once.
  std::this_thread::sleep_for(300ms);
  const auto home = Get("/");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  trickle.join();
  ASSERT_TRUE(dropped) << "the slow client was never dropped";
  EXPECT_LT(*dropped, 10s);
}

TEST_F(ServiceHostileClientsTest, AnUploadTrickledOrCutShortStoresNothing) {
  AddUser("bob", "secret1");
  Start({"--request-timeout", "1"});
  const std::string body = UploadBody({"bob", "secret1", 1, "m", "g", "1.2", MakeJpeg(64, 48)});
  {
    // The whole head at once, then the body so slowly that the minimum rate cuts it.
    RawConnection slow(Service().Port());
    ASSERT_TRUE(slow.Send(UploadHead(body.size())));
    EXPECT_TRUE(TrickleUntilDropped(slow, body)) << "the slow upload was never dropped";
  }
  {
    // Half the body, then the client goes away.
    RawConnection cut(Service().Port());
    ASSERT_TRUE(cut.Send(UploadHead(body.size()) + body.substr(0, body.size() / 2)));
    cut.ShutdownSending();
    const std::string reply = cut.ReadUntilClosed(5s);
    EXPECT_FALSE(Contains(reply, "OK"));
  }
  EXPECT_EQ(Get("/cam/bob.json")->status, 404);
  // The same upload, sent whole, goes through.
  ASSERT_EQ(Service().Client().Post("/users/upload.php", body, UploadContentType())->body, "OK");
}

TEST_F(ServiceHostileClientsTest, UploadsBeyondTheCapAreRefusedBeforeTheirBody) {
  Start();
  RawConnection big(Service().Port());
  ASSERT_TRUE(big.Send(UploadHead(100 * 1024 * 1024)));
  bool closed = false;
  const std::string reply = big.ReadUntilClosed(5s, &closed);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 413 ")) << reply;
  EXPECT_TRUE(Contains(reply, "Connection: close")) << reply;
  EXPECT_TRUE(closed);

  RawConnection chunked(Service().Port());
  ASSERT_TRUE(chunked.Send("POST /users/upload.php HTTP/1.1\r\nHost: x\r\nContent-Type: " +
                           UploadContentType() + "\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n"));
  EXPECT_TRUE(chunked.ReadReply(5s).starts_with("HTTP/1.1 411 "));
}

TEST_F(ServiceHostileClientsTest, HeadsBeyondTheCapsEndTheConnection) {
  Start();
  std::string manyLines = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 150; ++i) manyLines += "X-Line-" + std::to_string(i) + ": y\r\n";
  std::string ranges = "GET /cam/bob.jpg HTTP/1.1\r\nRange: bytes=0-1";
  while (ranges.size() < 8000) ranges += ",0-1";
  const std::vector<std::string> heads = {
      manyLines + "\r\n",
      "GET / HTTP/1.1\r\nX-Long: " + std::string(40 * 1024, 'l') + "\r\n\r\n",
      ranges + "\r\n\r\n",
      "GET /" + std::string(9000, 'u') + " HTTP/1.1\r\n\r\n",
  };
  for (const std::string& head : heads) {
    RawConnection connection(Service().Port());
    connection.Send(head);
    bool closed = false;
    const std::string reply = connection.ReadUntilClosed(5s, &closed);
    EXPECT_TRUE(closed) << head.substr(0, 40);
    EXPECT_FALSE(reply.starts_with("HTTP/1.1 200")) << head.substr(0, 40);
  }
  // The service lives on.
  ASSERT_TRUE(Get("/"));
  EXPECT_EQ(Get("/")->status, 200);
}

TEST_F(ServiceHostileClientsTest, ABodyNobodyReadsIsNotTakenForTheNextRequest) {
  Start();
  RawConnection connection(Service().Port());
  ASSERT_TRUE(
      connection.Send("GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n\r\n"
                      "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n123"));
  bool closed = false;
  const std::string replies = connection.ReadUntilClosed(5s, &closed);
  EXPECT_TRUE(replies.starts_with("HTTP/1.1 200 ")) << replies.substr(0, 200);
  EXPECT_FALSE(Contains(replies, "HTTP/1.1 404")) << "the body was served as a request";
  EXPECT_TRUE(closed);
}

TEST_F(ServiceHostileClientsTest, GuessingIsLimitedPerAddressForAWindow) {
  AddUser("bob", "secret1");
  Start({"--login-window", "1"});
  // Made-up names fail without a slow hash, so the ten fall in one window.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(SignIn("resu=user" + std::to_string(i) + "&ssap=guess&ver=1.2"), "N");
  }
  const auto blockedAt = Clock::now();
  // From this address the right password no longer helps, nor does an upload.
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=1.2"), "N");
  const auto upload = Upload({"bob", "secret1", 1, "m", "g", "1.2", MakeJpeg(8, 8)});
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->status, 429);
  std::this_thread::sleep_until(blockedAt + 1100ms);
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=1.2"), "Y");
}

TEST_F(ServiceHostileClientsTest, IdleConnectionsCannotHoldEveryThread) {
  Start({"--threads", "2", "--request-timeout", "1"});
  // Two connections that never send take both threads...
  RawConnection idle1(Service().Port());
  RawConnection idle2(Service().Port());
  std::this_thread::sleep_for(200ms);
  // ...until the request timeout ends them; then the next client is served.
  auto client = Service().Client();
  client.set_read_timeout(8s);
  const auto reply = client.Get("/");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

}  // namespace
}  // namespace kestrava::service::test
