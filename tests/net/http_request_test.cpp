// The exact bytes of the program's requests, as a loopback server receives
// them, and the persistence of request values from call to call.

#include "net/http_request.h"

#include <gtest/gtest.h>

#include "net/http_client.h"
#include "support/net/http_test_support.h"
#include "support/net/loopback_server.h"

namespace kestrava::net {
namespace {

using test::Exchange;
using test::LoopbackServer;
using test::Reply;

// A minimal HTTP/1.1 success whose one-byte body "Y" is what every successful call in these tests
// returns; it carries no Connection header.
const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nY";
// The same success but asking to keep the connection, so a request sent as HTTP/1.0 can leave its
// connection open for the next call.
const char kOkKeepAlive[] =
    "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\nY";
// The multipart Content-Type sent with every upload; the expected bytes repeat it verbatim in the
// header.
const char kMultipart[] = "multipart/form-data; boundary=-----------------------------7cf1d6c47c";
const char kLoginPath[] = "/camlogin.php?resu=bob&ssap=secret&ver=1.2";

// The exact User-Agent line of the main window client, CRLF included, so it can be concatenated
// between other header lines.
std::string MainUserAgent() {
  return "User-Agent: Mozilla/3.0 (compatible; Kestrava Library)\r\n";
}

// Each inner list of the server script is one connection, so three entries mean the server expects
// three separate connections with one exchange each.
TEST(ProgramRequests, LoginUploadLoginOnTheMainWindowClient) {
  // The explicit length 14 keeps the NUL and 0xff bytes in the string; with the 70000 'j's the
  // body is 70014 bytes, which the Content-Length header must state exactly.
  const std::string body = std::string("--boundary\r\n\0\xff", 14) + std::string(70000, 'j');
  LoopbackServer server({{Reply(kOk)}, {Reply(kOk)}, {Reply(kOk)}});
  HttpClient client(TestConfig());

  EXPECT_EQ(client.Get(server.Url(kLoginPath)), "Y");
  // Disconnecting after the login makes the upload open the second scripted connection instead of
  // reusing the first.
  client.Disconnect();
  EXPECT_EQ(client.Post(server.Url("/users/upload.php"), body, kMultipart), "Y");
  EXPECT_EQ(client.Get(server.Url(kLoginPath)), "Y");
  client.Disconnect();
  // Waiting for the script to finish before reading Requests ensures all three connections have
  // been recorded.
  ASSERT_TRUE(server.WaitUntilDone());

  const std::string host = "Host: " + server.HostPort() + "\r\n";
  const std::string accept = "Accept: text/html, */*\r\n";
  // The upload's response did not ask to keep its 1.0 connection, so each
  // request went on a connection of its own.
  const std::vector<std::vector<std::string>> expected = {
      {std::string("GET ") + kLoginPath + " HTTP/1.1\r\n" + host + accept + MainUserAgent() +
       "\r\n"},
      {"POST /users/upload.php HTTP/1.0\r\nConnection: keep-alive\r\nContent-Type: " +
       std::string(kMultipart) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
       host + accept + MainUserAgent() + "\r\n" + body},
      // After an upload, the login carries the upload's Connection and
      // Content-Type but no Content-Length.
      {std::string("GET ") + kLoginPath + " HTTP/1.1\r\nConnection: keep-alive\r\nContent-Type: " +
       kMultipart + "\r\n" + host + accept + MainUserAgent() + "\r\n"},
  };
  // Requests groups the captured bytes by connection, in the order the connections arrived.
  EXPECT_EQ(server.Requests(), expected);
}

TEST(ProgramRequests, GameListOnTheDialogClient) {
  LoopbackServer server({{Reply(kOk)}});
  // The game list configuration gives the dialog client, whose User-Agent line differs from the
  // main window client's.
  HttpClient client(TestConfig(GameListClientConfig()));
  EXPECT_EQ(client.Get(server.Url("/gamelist.html")), "Y");
  // AllRequests flattens every connection's requests into one list, so a single entry means
  // exactly one request was sent.
  EXPECT_EQ(server.AllRequests(),
            std::vector<std::string>{"GET /gamelist.html HTTP/1.1\r\nHost: " + server.HostPort() +
                                     "\r\nAccept: text/html, */*\r\nUser-Agent: Mozilla/3.0 "
                                     "(compatible; Indy Library)\r\n\r\n"});
}

TEST(ProgramRequests, EveryPostOpensANewConnectionAndAKeptOneServesTheNextGet) {
  // Connection 1: an upload answered with keep-alive, then a login on the
  // same connection. Connection 2: the second upload.
  LoopbackServer server({{Reply(kOkKeepAlive), Reply(kOk)}, {Reply(kOkKeepAlive)}});
  HttpClient client(TestConfig());
  // Return values are ignored here; only the order of requests per connection is checked.
  client.Post(server.Url("/users/upload.php"), "one", kMultipart);
  // The keep-alive reply to the upload leaves connection 1 open, so this login reuses it.
  client.Get(server.Url(kLoginPath));
  // Although connection 1 is still kept, this upload must open connection 2, matching the second
  // script entry.
  client.Post(server.Url("/users/upload.php"), "two", kMultipart);
  client.Disconnect();
  ASSERT_TRUE(server.WaitUntilDone());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  ASSERT_EQ(requests[0].size(), 2u);
  // rfind with position 0 succeeds only at the start, so this is a starts-with check.
  EXPECT_EQ(requests[0][0].rfind("POST ", 0), 0u);
  EXPECT_EQ(requests[0][1].rfind("GET ", 0), 0u);
  ASSERT_EQ(requests[1].size(), 1u);
  // The body is the last bytes of a request, so ending in "two" shows the second upload went alone
  // on connection 2.
  EXPECT_EQ(requests[1][0].substr(requests[1][0].size() - 3), "two");
}

TEST(ProgramRequests, RequestLineCarriesTheCallersBytesUnchanged) {
  LoopbackServer server({{Reply(kOk)}});
  HttpClient client(TestConfig());
  // The expected line shows three treatments: the backslash becomes a slash, the 0xe9 byte is sent
  // raw, and everything from '#' on, including "&ver=1.2", is dropped.
  client.Get(server.Url("/camlogin.php?resu=a\\b&c=d\xe9&ssap=p#ss&ver=1.2"));
  ASSERT_EQ(server.AllRequests().size(), 1u);
  const std::string request = server.AllRequests()[0];
  // Cutting after the first CRLF isolates the request line from the headers.
  EXPECT_EQ(request.substr(0, request.find("\r\n") + 2),
            "GET /camlogin.php?resu=a/b&c=d\xe9&ssap=p HTTP/1.1\r\n");
}

TEST(ProgramRequests, AnotherHostOrPortClosesTheKeptConnection) {
  LoopbackServer first({{Reply(kOk)}});
  LoopbackServer second({{Reply(kOk)}});
  HttpClient client(TestConfig());
  client.Get(first.Url("/a"));
  // A different port makes the client close the connection to the first server before connecting
  // to the second.
  client.Get(second.Url("/b"));
  // The first server's connection was closed by the client, so its script ends.
  EXPECT_TRUE(first.WaitUntilDone());
  EXPECT_EQ(second.AllRequests().size(), 1u);
}

TEST(FoldHeaderLine, ShortLinesStayWhole) {
  // 14 characters of name and blank plus 1010 'x's make 1024, the longest piece the next test
  // allows, so a line of exactly that length is not folded.
  const std::string line = "Content-Type: " + std::string(1010, 'x');
  EXPECT_EQ(FoldHeaderLine(line), line);
}

TEST(FoldHeaderLine, LongLinesFoldAtBlanksIntoContinuationLines) {
  std::string line = "Content-Type: multipart/form-data";
  while (line.size() < 3000) line += "; part=" + std::string(line.size() % 97, 'v');
  const std::string folded = FoldHeaderLine(line);

  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Splits the folded text at every CRLF into its physical lines.
  for (std::size_t end; (end = folded.find("\r\n", start)) != std::string::npos; start = end + 2) {
    pieces.push_back(folded.substr(start, end - start));
  }
  pieces.push_back(folded.substr(start));
  ASSERT_GT(pieces.size(), 2u);
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_LE(pieces[i].size(), 1024u) << i;
    if (i > 0) {
      // Continuation pieces must start with a blank; since joining the pieces without CRLF
      // restores the line, folding only inserted CRLF before existing blanks.
      EXPECT_EQ(pieces[i][0], ' ') << i;
    }
    joined += pieces[i];
  }
  EXPECT_EQ(joined, line);
}

TEST(FoldHeaderLine, ALineWithoutBlanksCannotBeFolded) {
  // The 2000 characters after the colon contain no blank, so the line comes back whole even though
  // it is far over 1024.
  const std::string line = "User-Agent:" + std::string(2000, 'u');
  EXPECT_EQ(FoldHeaderLine(line), line);
}

TEST(BuildRequestHead, EmptyValuesSendNoHeader) {
  HttpRequestRecord request;
  request.method = "GET";
  request.target = "/x";
  // A zero length still yields a Content-Length header, while the fields left empty yield none,
  // and the head ends with the blank line.
  request.contentLength = 0;
  EXPECT_EQ(BuildRequestHead(request, HttpVersion::kHttp10),
            "GET /x HTTP/1.0\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace kestrava::net
