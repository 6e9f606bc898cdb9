// How the client reads and judges responses, each played by a loopback
// server, and the response head parsing on recorded bytes.

#include "net/http_response.h"

#include <gtest/gtest.h>

#include "net/connection_memory_source.h"
#include "net/http_client.h"
#include "net/net_errors.h"
#include "support/net/http_test_support.h"
#include "support/net/loopback_server.h"

namespace kestrava::net {
namespace {

using std::chrono::milliseconds;
using test::Exchange;
using test::LoopbackServer;
using test::ReplyPiece;
using After = Exchange::After;

// One response: its pieces, what the server does afterwards, the body the
// call returns.
struct BodyCase {
  // The name becomes the test's suffix through the lambda at the end of the instantiation.
  const char* name;
  // Pieces are sent in order, a piece with a delay only after waiting that long, so the client
  // must join a response that arrives split.
  std::vector<ReplyPiece> reply;
  // kKeep leaves the connection open after the last piece; kClose closes it, which is how bodies
  // without a length end.
  After after;
  std::string body;
};

class ResponseBodyTest : public testing::TestWithParam<BodyCase> {};

// The test client gives up after 3 s of silence, so a client that waits for
// a close where the response has already ended fails instead of passing.
TEST_P(ResponseBodyTest, ReturnsTheBodyByteForByte) {
  const BodyCase& c = GetParam();
  Exchange exchange;
  exchange.reply = c.reply;
  exchange.after = c.after;
  LoopbackServer server({{exchange}});
  HttpClient client(TestConfig());
  std::string body;
  // ASSERT_NO_THROW stops the test on any exception, so a client that times out waiting reports a
  // failure rather than a wrong body.
  ASSERT_NO_THROW(body = client.Get(server.Url("/x")));
  EXPECT_EQ(body, c.body);
}

// Notable expectations: the 204 case returns nothing despite Content-Length 5; chunk size "A" is
// 10 and its ";name=v" extension is ignored, then "2 " with its trailing blank gives "ab"; with
// bare line feeds the first Content-Length, matched regardless of case, gives 2, leaving "XYZ"
// unread; the binary case passes length 42, which is 38 head bytes plus the 4 body bytes, so the
// NUL survives.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseBodyTest,
    testing::Values(
        BodyCase{"ContentLengthKeepsTheLineEnd",
                 {{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nY\r\n"}},
                 After::kKeep,
                 "Y\r\n"},
        BodyCase{"InterimContinueIsSkipped",
                 {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: y\r\n\r\n"},
                  {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nY", milliseconds(50)}},
                 After::kKeep,
                 "Y"},
        BodyCase{"NoContentReadsNothingAfterTheHead",
                 {{"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n"}},
                 After::kKeep,
                 ""},
        BodyCase{"ZeroContentLengthDoesNotWaitForAClose",
                 {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}},
                 After::kKeep,
                 ""},
        BodyCase{"Chunked",
                 {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nU\r\n0\r\n\r\n"}},
                 After::kKeep,
                 "U"},
        BodyCase{"ChunkedInPiecesWithUpperCaseHexAndExtension",
                 {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA;name=v\r\n01234"},
                  {"56789\r\n2 \r\nab\r\n0\r\n\r\n", milliseconds(300)}},
                 After::kKeep,
                 "0123456789ab"},
        // "1x" is not hexadecimal: it counts as 0, so the body ends there and
        // the "U" after it is the one line read after the last size line.
        BodyCase{"ChunkSizeThatIsNotHexadecimalEndsTheBody",
                 {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1x\r\nU\r\n0\r\n\r\n"}},
                 After::kKeep,
                 ""},
        BodyCase{"ChunkedEndingWithTheCloseAfterTheLastChunk",
                 {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n"}},
                 After::kClose,
                 "ok"},
        BodyCase{"Http10BodyEndsWithTheClose",
                 {{"HTTP/1.0 200 OK\r\n\r\nhello "}, {"world", milliseconds(300)}},
                 After::kClose,
                 "hello world"},
        BodyCase{"ShortBodyIsNotAnError",
                 {{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}},
                 After::kClose,
                 "abc"},
        BodyCase{"BodyInPieces",
                 {{"HTTP/1.1 200 OK\r\nContent-Len"},
                  {"gth: 6\r\n\r\nabc", milliseconds(300)},
                  {"def", milliseconds(300)}},
                 After::kKeep,
                 "abcdef"},
        BodyCase{"BareLineFeedsAndFirstHeaderWins",
                 {{"HTTP/1.1 200 OK\ncontent-length: 2\nContent-Length: 5\n\nokXYZ"}},
                 After::kKeep,
                 "ok"},
        BodyCase{"BodyOfBinaryBytes",
                 {{std::string("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\0\xff\r\n", 42)}},
                 After::kKeep,
                 std::string("\0\xff\r\n", 4)}),
    [](const testing::TestParamInfo<BodyCase>& p) { return p.param.name; });

// Each failure kind the response tests expect; IsKind maps each one to the exception type it
// checks for.
enum class Kind { kProtocol, kClosedGracefully, kUndefinedSituation, kMaxLine, kTooLarge };

struct FailureCase {
  const char* name;
  std::string reply;
  After after;
  Kind kind;
  std::string message;
  // -1 when the status word is not a number, as in the "abc" case.
  int code = 0;           // for kProtocol
  // The body of the error response, compared with ErrorMessage.
  std::string errorText;  // for kProtocol
};

// Every kind except kUndefinedSituation is checked with As for its own exception type.
bool IsKind(const std::exception_ptr& failure, Kind kind) {
  switch (kind) {
    case Kind::kProtocol:
      return As<HttpError>(failure) != nullptr;
    case Kind::kClosedGracefully:
      return As<ConnectionClosed>(failure) != nullptr;
    case Kind::kUndefinedSituation:
      // A plain NetError, none of its kinds.
      try {
        std::rethrow_exception(failure);
      } catch (const NetError& e) {
        // Comparing the dynamic type with typeid rejects every class derived from NetError, so
        // only a bare NetError counts.
        return typeid(e) == typeid(NetError);
      } catch (...) {
        // An exception outside the NetError hierarchy never matches this kind.
        return false;
      }
    case Kind::kMaxLine:
      return As<LineTooLong>(failure) != nullptr;
    case Kind::kTooLarge:
      return As<ResponseTooLarge>(failure) != nullptr;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

class ResponseFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ResponseFailureTest, RaisesTheKindAndMessage) {
  const FailureCase& c = GetParam();
  LoopbackServer server({{test::Reply(c.reply, c.after)}});
  HttpClient client(TestConfig());
  // FailureOf runs the call and captures what it throws, so the checks below can inspect it.
  const std::exception_ptr failure = FailureOf([&] { client.Get(server.Url("/x")); });
  // The message is printed when the kind does not match, showing what was thrown instead.
  ASSERT_TRUE(IsKind(failure, c.kind)) << MessageOf(failure);
  EXPECT_EQ(MessageOf(failure), c.message);
  // Only protocol failures carry a status code and the response body, so only they are checked
  // further.
  if (const auto* protocol = As<HttpError>(failure)) {
    EXPECT_EQ(protocol->ReplyErrorCode(), c.code);
    EXPECT_EQ(protocol->ErrorMessage(), c.errorText);
  }
  // Redirects are not followed: the server saw one request only.
  client.Disconnect();
  // After the explicit disconnect the scripted exchange ends, so waiting here cannot hang on the
  // kept connection.
  ASSERT_TRUE(server.WaitUntilDone());
  EXPECT_EQ(server.AllRequests().size(), 1u);
}

// Notable expectations: a 200 carrying Location fails like a redirect; a close inside the head
// gives a protocol error for a 404 but "Undefined situation" for a 200; a chunk announced as 5
// bytes with only "ab" sent counts as a graceful close; the 17000-byte status line and the
// 40000-byte header with no line end both exceed the line limit.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseFailureTest,
    testing::Values(
        FailureCase{"RedirectIsNotFollowed",
                    "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 5\r\n\r\nmoved",
                    After::kKeep, Kind::kProtocol, "HTTP/1.1 302 Found", 302, "moved"},
        FailureCase{"SuccessWithLocationFailsToo",
                    "HTTP/1.1 200 OK\r\nLocation: http://elsewhere/\r\nContent-Length: 1\r\n\r\nY",
                    After::kKeep, Kind::kProtocol, "HTTP/1.1 200 OK", 200, "Y"},
        FailureCase{"NotFoundWithItsBody",
                    "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing", After::kKeep,
                    Kind::kProtocol, "HTTP/1.1 404 Not Found", 404, "missing"},
        FailureCase{"NotModifiedIsAnError",
                    "HTTP/1.1 304 Not Modified\r\nContent-Length: 0\r\n\r\n", After::kKeep,
                    Kind::kProtocol, "HTTP/1.1 304 Not Modified", 304, ""},
        FailureCase{"StatusWordNotANumber", "HTTP/1.1 abc OK\r\nContent-Length: 2\r\n\r\nhi",
                    After::kKeep, Kind::kProtocol, "HTTP/1.1 abc OK", -1, "hi"},
        FailureCase{"ServerErrorBodyUpToTheClose", "HTTP/1.0 500 Oops\r\n\r\ntrace", After::kClose,
                    Kind::kProtocol, "HTTP/1.0 500 Oops", 500, "trace"},
        FailureCase{"ClosedInTheHeadOfAnError", "HTTP/1.1 404 Not Found\r\nContent-Le",
                    After::kClose, Kind::kProtocol, "HTTP/1.1 404 Not Found", 404, ""},
        FailureCase{"ClosedBeforeTheStatusLine", "", After::kClose, Kind::kClosedGracefully,
                    "Connection Closed Gracefully.", 0, ""},
        FailureCase{"ClosedInsideTheStatusLine", "HTTP/1.1 20", After::kClose,
                    Kind::kClosedGracefully, "Connection Closed Gracefully.", 0, ""},
        FailureCase{"ClosedInTheHeadOfASuccess", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n",
                    After::kClose, Kind::kUndefinedSituation, "Undefined situation", 0, ""},
        FailureCase{"ChunkedBodyCutBeforeItsLastChunk",
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", After::kClose,
                    Kind::kClosedGracefully, "Connection Closed Gracefully.", 0, ""},
        FailureCase{"OverLongStatusLine", "HTTP/1.1 200 " + std::string(17000, 'k') + "\r\n\r\n",
                    After::kKeep, Kind::kMaxLine, "Max line length exceeded.", 0, ""},
        FailureCase{"OverLongHeaderLineWithoutEnd",
                    "HTTP/1.1 200 OK\r\nX: " + std::string(40000, 'k'), After::kKeep,
                    Kind::kMaxLine, "Max line length exceeded.", 0, ""}),
    [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

// A line of exactly the longest length passes; one character more fails.
TEST(ResponseLines, LongestLineIsAccepted) {
  // "X: " plus 16381 'v's is a 16384-character line, the longest accepted, not counting its CRLF.
  const std::string header = "X: " + std::string(16384 - 3, 'v');
  MemorySource fits("HTTP/1.1 200 OK\r\n" + header + "\r\nContent-Length: 0\r\n\r\n");
  ConnectionInput input(fits, 8192, 0);
  // The header value excludes the "X: " prefix, hence 16384 - 3.
  EXPECT_EQ(ReadResponseHead(input, ResponseLimits{}).Header("X").size(), 16384u - 3);

  MemorySource tooLong("HTTP/1.1 200 OK\r\n" + header + "v\r\n\r\n");
  ConnectionInput input2(tooLong, 8192, 0);
  EXPECT_THROW(ReadResponseHead(input2, ResponseLimits{}), LineTooLong);
}

TEST(ResponseHead, HeadersAreFoundByNameWithContinuations) {
  MemorySource source(
      "HTTP/1.1 200  OK  \r\nSet-Cookie: a=1\r\nX-Long: first\r\n\tsecond  \r\n  third\r\n"
      "x-long: ignored\r\nContent-Length: 12abc\r\n\r\n",
      3);
  ConnectionInput input(source, 8192, 0);
  const HttpResponse response = ReadResponseHead(input, ResponseLimits{});
  // The status line is kept exactly as received, inner and trailing blanks included, while the
  // code is still read as 200.
  EXPECT_EQ(response.statusLine, "HTTP/1.1 200  OK  ");
  EXPECT_EQ(response.code, 200);
  // Lookup ignores case and takes the first X-Long; its tab- and blank-led continuation lines join
  // with single blanks and lose trailing blanks, giving "first second third", while the later
  // "x-long" is not used.
  EXPECT_EQ(response.Header("X-LONG"), "first second third");
  // "12abc" is not a whole number, so the length is unknown rather than 12.
  EXPECT_EQ(response.contentLength, -1);  // not a number
  // Six counts physical lines: Set-Cookie, X-Long, its two continuation lines, x-long and
  // Content-Length.
  EXPECT_EQ(response.rawHeaders.size(), 6u);
}

struct KeepAliveCase {
  std::string headers;
  // The HTTP version passed along with the head; the expected results differ for 1.0 and 1.1.
  HttpVersion version;
  bool keep;
};

class KeepAliveTest : public testing::TestWithParam<KeepAliveCase> {};

TEST_P(KeepAliveTest, FollowsTheResponsesConnectionHeaders) {
  MemorySource source("HTTP/1.1 200 OK\r\n" + GetParam().headers + "\r\n");
  ConnectionInput input(source, 8192, 0);
  EXPECT_EQ(ResponseAllowsKeepAlive(ReadResponseHead(input, ResponseLimits{}), GetParam().version),
            GetParam().keep)
      << GetParam().headers;
}

// With 1.1 the default is to keep, and "close" in Connection or Proxy-Connection, in any case and
// with blanks around it, ends the connection; with 1.0 only "keep-alive" in either header keeps
// it.
INSTANTIATE_TEST_SUITE_P(
    Headers, KeepAliveTest,
    testing::Values(KeepAliveCase{"", HttpVersion::kHttp11, true},
                    KeepAliveCase{"Connection:   CLOSE  \r\n", HttpVersion::kHttp11, false},
                    KeepAliveCase{"Proxy-Connection: close\r\n", HttpVersion::kHttp11, false},
                    KeepAliveCase{"Connection: keep-alive\r\n", HttpVersion::kHttp11, true},
                    KeepAliveCase{"", HttpVersion::kHttp10, false},
                    KeepAliveCase{"Connection:  Keep-Alive \r\n", HttpVersion::kHttp10, true},
                    KeepAliveCase{"Proxy-Connection: keep-alive\r\n", HttpVersion::kHttp10, true},
                    KeepAliveCase{"Connection: close\r\n", HttpVersion::kHttp10, false}));

// Size limits: a broken or hostile server cannot make the client grow
// without bound.
struct TooLargeCase {
  const char* name;
  std::string reply;
  After after;
};

class BodyLimitTest : public testing::TestWithParam<TooLargeCase> {};

TEST_P(BodyLimitTest, BodyBeyondTheLimitFails) {
  LoopbackServer server({{test::Reply(GetParam().reply, GetParam().after)}});
  HttpClient::Config config = TestConfig();
  // A limit of 1000 bytes keeps each case small; every case below sends or announces 1001 or more.
  config.maxBodySize = 1000;
  HttpClient client(config);
  const std::exception_ptr failure = FailureOf([&] { client.Get(server.Url("/x")); });
  EXPECT_NE(As<ResponseTooLarge>(failure), nullptr) << MessageOf(failure);
  EXPECT_EQ(MessageOf(failure), "Response too large");
}

// 1f4 and 1f5 are hexadecimal for 500 and 501, so the chunked case's total of 1001 is one byte
// over the limit; the huge Content-Length and chunk size must also give ResponseTooLarge; the last
// case shows an error response's body is limited too.
INSTANTIATE_TEST_SUITE_P(
    Framings, BodyLimitTest,
    testing::Values(
        // Refused from the head alone: the server sends no body at all.
        TooLargeCase{"ContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\n",
                     After::kKeep},
        TooLargeCase{"HugeContentLength",
                     "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n",
                     After::kKeep},
        TooLargeCase{"Chunked",
                     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1f4\r\n" +
                         std::string(500, 'c') + "\r\n1f5\r\n" + std::string(501, 'c') +
                         "\r\n0\r\n\r\n",
                     After::kKeep},
        TooLargeCase{
            "HugeChunk",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n",
            After::kKeep},
        TooLargeCase{"UpToTheClose", "HTTP/1.0 200 OK\r\n\r\n" + std::string(1001, 'c'),
                     After::kClose},
        TooLargeCase{"ErrorBody", "HTTP/1.0 404 Not Found\r\n\r\n" + std::string(1001, 'c'),
                     After::kClose}),
    [](const testing::TestParamInfo<TooLargeCase>& p) { return p.param.name; });

TEST(ResponseLimits, BodyOfExactlyTheLimitIsAccepted) {
  LoopbackServer server(
      {{test::Reply("HTTP/1.0 200 OK\r\n\r\n" + std::string(1000, 'c'), After::kClose)}});
  HttpClient::Config config = TestConfig();
  config.maxBodySize = 1000;
  HttpClient client(config);
  EXPECT_EQ(client.Get(server.Url("/x")).size(), 1000u);
}

TEST(ResponseLimits, TheProgramsClientsRefuseMoreThan16MiB) {
  for (HttpClient::Config config : {MainWindowClientConfig(), GameListClientConfig()}) {
    // 16777217 is one byte more than 16 MiB (16 × 1024 × 1024 = 16777216), refused from the head
    // by both clients.
    LoopbackServer server({{test::Reply("HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n")}});
    HttpClient client(TestConfig(config));
    EXPECT_THROW(client.Get(server.Url("/x")), ResponseTooLarge);
  }
}

TEST(ResponseLimits, HeadBeyond256KiBFails) {
  std::string head = "HTTP/1.1 200 OK\r\n";
  // Each header line is over 1000 bytes, and lines are added until the head passes 300 KiB, above
  // the 256 KiB in the test's name.
  for (int i = 0; head.size() < 300 * 1024; ++i) {
    head += "X-" + std::to_string(i) + ": " + std::string(1000, 'h') + "\r\n";
  }
  LoopbackServer server({{test::Reply(head + "\r\n")}});
  HttpClient client(TestConfig());
  EXPECT_THROW(client.Get(server.Url("/x")), ResponseTooLarge);
}

TEST(ResponseLimits, EndlessInterimResponsesFail) {
  std::string interim;
  while (interim.size() < 300 * 1024) interim += "HTTP/1.1 100 Continue\r\n\r\n";
  LoopbackServer server({{test::Reply(interim)}});
  HttpClient client(TestConfig());
  // The interim responses are skipped, yet the expected ResponseTooLarge shows their bytes still
  // count toward a size limit.
  EXPECT_THROW(client.Get(server.Url("/x")), ResponseTooLarge);
}

}  // namespace
}  // namespace kestrava::net
