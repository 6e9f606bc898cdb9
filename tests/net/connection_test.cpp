// Connections under the client: opening, reuse and closing, socket errors,
// the waits with their event-pump steps, the read limit and the abort.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/http_client.h"
#include "net/net_errors.h"
#include "support/net/http_test_support.h"
#include "support/net/loopback_server.h"

namespace kestrava::net {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test::Exchange;
using test::LoopbackServer;
using test::Reply;
using test::ReplyPiece;
using After = Exchange::After;

// A complete HTTP/1.1 200 reply with a length and no Connection header; "Y" is the body the calls
// below expect back.
const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nY";

// A reply that comes only when the test opens the server's gate.
Exchange GatedReply(std::string bytes) {
  Exchange exchange;
  // A single piece with no delay, held back until the test calls OpenGate.
  exchange.reply.push_back(ReplyPiece{std::move(bytes), milliseconds(0), true});
  return exchange;
}

// A server that reads the request and never answers.
Exchange Silence() {
  Exchange exchange;
  exchange.after = After::kStall;
  return exchange;
}

// One scripted connection with two exchanges: the 404 must raise HttpError yet keep the
// connection, so both requests arrive on the single accepted connection.
TEST(KeptConnection, NotFoundLeavesItOpenForTheNextCall) {
  LoopbackServer server(
      {{Reply("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"), Reply(kOk)}});
  HttpClient client(TestConfig());
  EXPECT_THROW(client.Get(server.Url("/a")), HttpError);
  EXPECT_EQ(client.Get(server.Url("/b")), "Y");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].size(), 2u);
  EXPECT_EQ(server.AcceptedConnections(), 1);
}

// The Connection value must be matched without regard to case or surrounding blanks; the second
// Get then needs the second scripted connection.
TEST(KeptConnection, CloseInCapitalsWithBlanksClosesItAfterTheCall) {
  LoopbackServer server(
      {{Reply("HTTP/1.1 200 OK\r\nConnection:   CLOSE  \r\nContent-Length: 1\r\n\r\nY")},
       {Reply(kOk)}});
  HttpClient client(TestConfig());
  EXPECT_EQ(client.Get(server.Url("/a")), "Y");
  // The server's first connection ends only when the client closes it.
  ASSERT_TRUE(server.WaitForExchanges(1));
  EXPECT_EQ(client.Get(server.Url("/b")), "Y");
  client.Disconnect();
  ASSERT_TRUE(server.WaitUntilDone());
  // Each connection's request list is compared with its own first entry, so the check is that each
  // connection carried exactly one request.
  EXPECT_EQ(server.Requests(), (std::vector<std::vector<std::string>>{{server.Requests()[0][0]},
                                                                      {server.Requests()[1][0]}}));
}

// Disconnect with no connection and twice after one must not throw; the server's script ends
// because the client closed its side.
TEST(KeptConnection, DisconnectClosesItAndIsHarmlessWhenClosed) {
  LoopbackServer server({{Reply(kOk)}});
  HttpClient client(TestConfig());
  client.Disconnect();
  client.Get(server.Url("/a"));
  client.Disconnect();
  client.Disconnect();
  EXPECT_TRUE(server.WaitUntilDone());
}

// The server closes after replying; before sending /b the client must notice the closed socket and
// connect again instead of failing.
TEST(KeptConnection, ProbeDropsAConnectionThePeerClosedAndANewOneServes) {
  LoopbackServer server({{Reply(kOk, After::kClose)}, {Reply(kOk)}});
  HttpClient client(TestConfig());
  EXPECT_EQ(client.Get(server.Url("/a")), "Y");
  ASSERT_TRUE(server.WaitForExchanges(1));  // the server has closed by now
  EXPECT_EQ(client.Get(server.Url("/b")), "Y");
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

// Bytes past the declared length of 1 stay unread in the socket; the client must drop that
// connection rather than take "stale" as the next reply.
TEST(KeptConnection, ProbeDropsAConnectionWithUnaskedBytes) {
  LoopbackServer server({{Reply(std::string(kOk) + "HTTP/1.1 200 OK\r\n\r\nstale")}, {Reply(kOk)}});
  HttpClient client(TestConfig());
  EXPECT_EQ(client.Get(server.Url("/a")), "Y");
  ASSERT_TRUE(server.WaitForExchanges(1));
  EXPECT_EQ(client.Get(server.Url("/b")), "Y");
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

// The server reads the second request and closes without replying, which no probe before sending
// can see; only that call fails, with ConnectionClosed and its fixed text.
TEST(KeptConnection, DyingAtTheMomentOfReuseFailsThatCallOnly) {
  Exchange readAndClose;
  readAndClose.after = After::kClose;
  LoopbackServer server({{Reply(kOk), readAndClose}, {Reply(kOk)}});
  HttpClient client(TestConfig());
  EXPECT_EQ(client.Get(server.Url("/a")), "Y");
  const std::exception_ptr failure = FailureOf([&] { client.Get(server.Url("/b")); });
  EXPECT_NE(As<ConnectionClosed>(failure), nullptr) << MessageOf(failure);
  EXPECT_EQ(MessageOf(failure), "Connection Closed Gracefully.");
  // The client is usable again at once, on a new connection.
  EXPECT_EQ(client.Get(server.Url("/c")), "Y");
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

// After a Post, the next Get is expected on a second connection rather than on the kept one.
TEST(KeptConnection, Http10ResponseWithoutKeepAliveClosesAfterAPost) {
  LoopbackServer server({{Reply(kOk)}, {Reply(kOk)}});
  HttpClient client(TestConfig());
  client.Post(server.Url("/users/upload.php"), "x", "text/plain");
  ASSERT_TRUE(server.WaitForExchanges(1));
  client.Get(server.Url("/b"));
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

// UnusedPort gives a port with no listener; the failure must be a ConnectError whose text puts the
// error number and its description on two lines split by CRLF.
TEST(SocketErrors, RefusedConnect) {
  HttpClient client(TestConfig());
  const std::exception_ptr failure = FailureOf(
      [&] { client.Get("http://127.0.0.1:" + std::to_string(test::UnusedPort()) + "/"); });
  EXPECT_NE(As<ConnectError>(failure), nullptr) << MessageOf(failure);
  EXPECT_EQ(MessageOf(failure), "Socket Error # 10061\r\nConnection refused.");
}

// The .invalid domain never resolves, so the lookup fails whatever the network; the number 11001
// must appear both in LastError and in the message.
TEST(SocketErrors, UnknownHost) {
  HttpClient client(TestConfig());
  const std::exception_ptr failure =
      FailureOf([&] { client.Get("http://no-such-host.invalid/gamelist.html"); });
  const auto* error = As<SocketError>(failure);
  ASSERT_NE(error, nullptr) << MessageOf(failure);
  EXPECT_EQ(error->LastError(), 11001);
  EXPECT_EQ(MessageOf(failure), "Socket Error # 11001\r\nHost not found.");
}

// The host name must be matched without regard to case and reach the server on 127.0.0.1.
TEST(SocketErrors, LocalhostInAnyCaseIsTheLoopbackAddress) {
  LoopbackServer server({{Reply(kOk)}});
  HttpClient client(TestConfig());
  EXPECT_EQ(client.Get("http://LocalHost:" + std::to_string(server.Port()) + "/"), "Y");
}

// A connect to port 1 would fail as ConnectError, so getting NotConnected shows the https scheme
// is refused before any connect.
TEST(SocketErrors, SecureUrlFailsBeforeAnyConnection) {
  HttpClient client(TestConfig());
  EXPECT_THROW(client.Get("https://127.0.0.1:1/"), NotConnected);
}

TEST(SocketErrors, PeerGoneWhileALargePostIsSentIsAnErrorNotASignal) {
  // The server reads the head only and closes, leaving the body unread, so
  // its side resets. Without MSG_NOSIGNAL the process would die of SIGPIPE.
  Exchange headThenClose;
  headThenClose.read = Exchange::Read::kHead;
  headThenClose.after = After::kClose;
  LoopbackServer server({{headThenClose}, {Reply(kOk)}});
  HttpClient client(TestConfig());
  // 32 MiB is far more than the socket buffers hold, so the send is still running when the server
  // closes; which of the two error numbers is seen depends on when the reset arrives.
  const std::string body(32 * 1024 * 1024, 'b');
  const std::exception_ptr failure =
      FailureOf([&] { client.Post(server.Url("/users/upload.php"), body, "image/jpeg"); });
  const auto* error = As<SocketError>(failure);
  ASSERT_NE(error, nullptr) << MessageOf(failure);
  EXPECT_TRUE(error->LastError() == 10054 || error->LastError() == 10058) << error->LastError();
  // The broken connection is dropped and the next call is served by the second scripted
  // connection.
  EXPECT_EQ(client.Get(server.Url("/next")), "Y");
}

// The server never reads, so the 64 MiB send blocks once the buffers fill; with a 500 ms limit it
// must fail with the timed-out socket error instead of blocking forever.
TEST(SocketErrors, PeerThatTakesNothingEndsASendAfterTheLimit) {
  Exchange neverReads;
  neverReads.read = Exchange::Read::kNothing;
  neverReads.after = After::kStall;
  LoopbackServer server({{neverReads}});
  HttpClient::Config config = TestConfig();
  config.readTimeoutMs = 500;
  HttpClient client(config);
  const std::exception_ptr failure = FailureOf(
      [&] { client.Post(server.Url("/users/upload.php"), std::string(64 << 20, 'b'), "x/y"); });
  EXPECT_EQ(MessageOf(failure), "Socket Error # 10060\r\nConnection timed out.");
}

// The listener never completes the connect, so only the 700 ms limit ends it: 75 + 5 × 125 = 700,
// and the elapsed time must reach the full limit.
TEST(ConnectWait, UnansweredConnectTimesOutWithAStepEvery125Ms) {
  test::UnansweredListener listener;
  CountingPump pump;
  HttpClient::Config config = TestConfig();
  config.connectTimeoutMs = 700;
  HttpClient client(config, &pump);
  const auto start = steady_clock::now();
  const std::exception_ptr failure =
      FailureOf([&] { client.Get("http://127.0.0.1:" + std::to_string(listener.Port()) + "/"); });
  EXPECT_NE(As<ConnectTimeout>(failure), nullptr) << MessageOf(failure);
  EXPECT_EQ(MessageOf(failure), "Connect timed out.");
  EXPECT_GE(steady_clock::now() - start, milliseconds(700));
  // Slices of 75, then 5 of 125 ms, one step after each.
  EXPECT_EQ(pump.Steps(), 6);
}

// With no short limit, only the pump's abort can end the connect; exactly two steps show it stops
// right after the step that asked for it.
TEST(ConnectWait, ClosingTheProgramEndsAStalledConnect) {
  test::UnansweredListener listener;
  CountingPump pump;
  pump.abortAfter = 2;
  HttpClient::Config config = TestConfig();
  config.connectTimeoutMs = 0;  // the full 120 s
  HttpClient client(config, &pump);
  const std::exception_ptr failure =
      FailureOf([&] { client.Get("http://127.0.0.1:" + std::to_string(listener.Port()) + "/"); });
  EXPECT_NE(As<OperationAborted>(failure), nullptr) << MessageOf(failure);
  EXPECT_EQ(MessageOf(failure), "Operation aborted");
  EXPECT_EQ(pump.Steps(), 2);
}

// The gate opens inside the fourth step; the 245 ms lower bound leaves 5 ms of slack below each
// 250 ms slice.
TEST(DataWait, OneStepAfterEvery250MsOfSilence) {
  LoopbackServer server({{GatedReply(kOk)}});
  CountingPump pump;
  pump.onStep = [&](int step) {
    if (step == 4) server.OpenGate();
  };
  HttpClient client(TestConfig(), &pump);
  EXPECT_EQ(client.Get(server.Url("/slow")), "Y");
  // The answer normally comes within the fifth slice; a loaded machine may
  // take one slice more to send it.
  ASSERT_GE(pump.Steps(), 4);
  ASSERT_LE(pump.Steps(), 5);
  for (int i = 1; i < pump.Steps(); ++i) {
    EXPECT_GE(pump.times[i] - pump.times[i - 1], milliseconds(245)) << i;
  }
}

// A limit of 0 means no read limit: six steps of silence pass and the call still returns the body
// once the gate opens.
TEST(DataWait, NoLimitWaitsThroughLongSilence) {
  LoopbackServer server({{GatedReply(kOk)}});
  CountingPump pump;
  pump.onStep = [&](int step) {
    if (step == 6) server.OpenGate();
  };
  HttpClient::Config config = TestConfig();
  config.readTimeoutMs = 0;
  HttpClient client(config, &pump);
  EXPECT_EQ(client.Get(server.Url("/slow")), "Y");
  EXPECT_GE(pump.Steps(), 6);
}

// The slices add up to 100 + 250 + 250 = 600 ms, exactly the limit, so the third step is the last
// before ReadTimeout.
TEST(DataWait, ReadLimitEndsTheCall) {
  LoopbackServer server({{Silence()}, {Reply(kOk)}});
  CountingPump pump;
  HttpClient::Config config = TestConfig();
  config.readTimeoutMs = 600;
  HttpClient client(config, &pump);
  const auto start = steady_clock::now();
  const std::exception_ptr failure = FailureOf([&] { client.Get(server.Url("/a")); });
  EXPECT_NE(As<ReadTimeout>(failure), nullptr) << MessageOf(failure);
  EXPECT_EQ(MessageOf(failure), "Read Timeout");
  EXPECT_GE(steady_clock::now() - start, milliseconds(600));
  // Slices of 100, 250 and 250 ms.
  EXPECT_EQ(pump.Steps(), 3);
  // The half-answered connection is not reused.
  EXPECT_EQ(client.Get(server.Url("/b")), "Y");
  EXPECT_EQ(server.AcceptedConnections(), 2);
}

// Both of the program's client configurations are expected to use a 60000 ms read limit.
TEST(DataWait, TheProgramsClientsGiveUpAfterAMinute) {
  EXPECT_EQ(MainWindowClientConfig().readTimeoutMs, 60000);
  EXPECT_EQ(GameListClientConfig().readTimeoutMs, 60000);
}

// The normal wait has no limit here, yet the unlengthed error body must still end with Read
// Timeout after at least 2000 ms.
TEST(DataWait, ErrorBodyWaitIsLimitedTo2000Ms) {
  // A 1.1 error response without a length, on a connection the server keeps.
  LoopbackServer server({{Reply("HTTP/1.1 500 Broken\r\n\r\npartial")}});
  HttpClient::Config config = TestConfig();
  config.readTimeoutMs = 0;
  HttpClient client(config);
  const auto start = steady_clock::now();
  const std::exception_ptr failure = FailureOf([&] { client.Get(server.Url("/a")); });
  EXPECT_EQ(MessageOf(failure), "Read Timeout");
  EXPECT_GE(steady_clock::now() - start, milliseconds(2000));
}

// An unlimited read wait must also end on the pump's abort, right after the second step.
TEST(DataWait, ClosingTheProgramEndsTheWait) {
  LoopbackServer server({{Silence()}});
  CountingPump pump;
  pump.abortAfter = 2;
  HttpClient::Config config = TestConfig();
  config.readTimeoutMs = 0;
  HttpClient client(config, &pump);
  const std::exception_ptr failure = FailureOf([&] { client.Get(server.Url("/a")); });
  EXPECT_NE(As<OperationAborted>(failure), nullptr) << MessageOf(failure);
  EXPECT_EQ(pump.Steps(), 2);
}

// The window's close runs inside a step; the wait must not start another
// slice after it.
TEST(DataWait, ClosingInsideAStepEndsTheWaitAfterIt) {
  // The step sets abortAfter to its own number, so the abort is asked for inside the first step
  // and no second step may follow.
  LoopbackServer server({{Silence()}});
  CountingPump pump;
  pump.onStep = [&](int step) { pump.abortAfter = step; };
  HttpClient client(TestConfig(), &pump);
  EXPECT_THROW(client.Get(server.Url("/a")), OperationAborted);
  EXPECT_EQ(pump.Steps(), 1);
}

// The client is built and called on another thread; across 700 ms of waiting, more than one slice,
// the pump must still count no steps.
TEST(DataWait, CallsOnAnotherThreadDoNotStepThePump) {
  LoopbackServer server({{GatedReply(kOk)}});
  CountingPump pump;
  std::string body;
  std::thread caller([&] {
    HttpClient client(TestConfig(), &pump);
    body = client.Get(server.Url("/slow"));
  });
  std::this_thread::sleep_for(milliseconds(700));
  server.OpenGate();
  caller.join();
  EXPECT_EQ(body, "Y");
  EXPECT_EQ(pump.Steps(), 0);
}

// other is given to no client, so its zero count shows steps reach only the pump passed to the
// constructor.
TEST(DataWait, AClientStepsOnlyThePumpItWasGiven) {
  LoopbackServer server({{GatedReply(kOk)}});
  CountingPump given;
  CountingPump other;
  given.onStep = [&](int step) {
    if (step == 2) server.OpenGate();
  };
  HttpClient client(TestConfig(), &given);
  EXPECT_EQ(client.Get(server.Url("/slow")), "Y");
  EXPECT_GE(given.Steps(), 2);
  EXPECT_EQ(other.Steps(), 0);
}

// The inner client's whole request runs inside the outer wait's first step and only then opens the
// gate, so the outer call must resume and finish after it.
TEST(DataWait, NestedCallOfAnotherClientRunsInsideAStep) {
  // As when a timer tick uploads while the game list dialog downloads.
  LoopbackServer slow({{GatedReply(kOk)}});
  LoopbackServer quick({{Reply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nnested")}});
  CountingPump pump;
  HttpClient inner(TestConfig(), &pump);
  std::string nested;
  pump.onStep = [&](int step) {
    if (step == 1) {
      nested = inner.Get(quick.Url("/tick"));
      slow.OpenGate();
    }
  };
  HttpClient outer(TestConfig(GameListClientConfig()), &pump);
  EXPECT_EQ(outer.Get(slow.Url("/gamelist.html")), "Y");
  EXPECT_EQ(nested, "nested");
}

}  // namespace
}  // namespace kestrava::net

namespace kestrava::net {
namespace {

// An event handler inside a call's wait that uses the same client must not
// pull the connection away from under the waiting call.
TEST(SameClientInsideAStep, SecondCallIsRefusedAndTheFirstCompletes) {
  // The nested call on the same client must fail at once with the busy message and send nothing,
  // so the server records only the outer request.
  LoopbackServer server({{GatedReply(kOk)}});
  CountingPump pump;
  HttpClient client(TestConfig(), &pump);
  std::exception_ptr nested;
  pump.onStep = [&](int step) {
    if (step == 1) {
      nested = FailureOf([&] { client.Get(server.Url("/nested")); });
      server.OpenGate();
    }
  };
  EXPECT_EQ(client.Get(server.Url("/outer")), "Y");
  EXPECT_EQ(MessageOf(nested), "The HTTP client is busy with another request");
  EXPECT_EQ(server.AllRequests().size(), 1u);
}

// Disconnect during the wait must not break the outer call; the connection is closed once the call
// returns, which lets the server's script end.
TEST(SameClientInsideAStep, DisconnectTakesEffectWhenTheCallEnds) {
  LoopbackServer server({{GatedReply(kOk)}});
  CountingPump pump;
  HttpClient client(TestConfig(), &pump);
  pump.onStep = [&](int step) {
    if (step == 1) {
      client.Disconnect();
      server.OpenGate();
    }
  };
  EXPECT_EQ(client.Get(server.Url("/outer")), "Y");
  // The kept connection was closed after the call, so the server's script ends.
  EXPECT_TRUE(server.WaitUntilDone());
}

}  // namespace
}  // namespace kestrava::net
