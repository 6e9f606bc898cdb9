// The real program's command line, its stop on SIGTERM, and what survives
// it being killed with SIGKILL.

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "support/service/raw_connection.h"
#include "support/service/service_fixture.h"
#include "support/service/test_jpeg.h"

namespace kestrava::service::test {
namespace {

using namespace std::chrono_literals;

// Used for stderr and log text, so the checks hold however the rest of a message is worded.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Without a newline, find gives npos and substr takes the whole text, so a one-line error is its
// own first line.
std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Adds nothing to ServiceFixture; it groups these tests under one suite that shares the fixture's
// Start, RunService, SignIn and data folder.
class ServiceLifecycleTest : public ServiceFixture {};

// Help and version exit with 0 and write to stdout. A usage error exits with 2, names the program
// on the first stderr line, and then repeats the usage text.
TEST_F(ServiceLifecycleTest, HelpVersionAndBadOptions) {
  const CommandResult help = RunService({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: kestrava-service")) << help.out;
  const CommandResult version = RunService({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "kestrava-service 1.2\n");

  // Three misuses: an unknown option, a listen address that is not host:port, and add-user without
  // a name. arguments[0] labels any failure.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--bogus"}, {"--listen", "nowhere"}, {"add-user"}}) {
    const CommandResult bad = RunService(arguments);
    EXPECT_EQ(bad.status, 2) << arguments[0];
    EXPECT_TRUE(FirstLine(bad.err).starts_with("kestrava-service: ")) << bad.err;
    EXPECT_TRUE(Contains(bad.err, "\nUsage: kestrava-service")) << bad.err;
  }
}

TEST_F(ServiceLifecycleTest, AddUserReadsThePasswordLineAndChecksTheRules) {
  const std::string data = Data().string();
  // The password comes as one line on stdin. The CR LF ending must be dropped, because bob later
  // signs in with plain secret1.
  EXPECT_EQ(RunService({"add-user", "bob", "--data", data}, "secret1\r\n").status, 0);
  // Names compare without case: "Bob" is refused after "bob". A refused account exits with 1, not
  // the usage status 2.
  const CommandResult taken = RunService({"add-user", "Bob", "--data", data}, "secret2\n");
  EXPECT_EQ(taken.status, 1);
  EXPECT_TRUE(Contains(taken.err, "taken")) << taken.err;
  // These are refused as a name with a space, a five-character password, and stdin with no
  // password line at all.
  EXPECT_EQ(RunService({"add-user", "a b", "--data", data}, "secret2\n").status, 1);
  EXPECT_EQ(RunService({"add-user", "ann", "--data", data}, "short\n").status, 1);
  EXPECT_EQ(RunService({"add-user", "ann", "--data", data}, "").status, 1);

  const CommandResult bulk = RunService({"add-users", "--data", data},
                                        "# name password\ncid secret3\n\ndan secret4\nbad\n");
  EXPECT_EQ(bulk.status, 1);
  EXPECT_TRUE(Contains(bulk.err, "line 5")) << bulk.err;
  EXPECT_TRUE(Contains(bulk.err, "2 accounts created, 1 refused")) << bulk.err;

  struct stat folder {};
  ASSERT_EQ(::stat(Data().c_str(), &folder), 0);
  // The data folder is created for its owner only: the permission bits masked with 0777 must be
  // exactly 0700.
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  Start();
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=1.2"), "Y");
  EXPECT_EQ(SignIn("resu=cid&ssap=secret3&ver=1.2"), "Y");
  EXPECT_EQ(SignIn("resu=dan&ssap=secret4&ver=1.2"), "Y");
  // ann was never created, because every attempt to add her was refused, so sign-in answers N.
  EXPECT_EQ(SignIn("resu=ann&ssap=short&ver=1.2"), "N");
}

TEST_F(ServiceLifecycleTest, TheDefaultDataFolderIsUnderXdgDataHome) {
  const std::filesystem::path home = work_.Path() / "xdg";
  const CommandResult added =
      RunService({"add-user", "bob"}, "secret1\n", {"XDG_DATA_HOME=" + home.string()});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_TRUE(std::filesystem::exists(home / "kestrava-service" / "kestrava.db"));
  struct stat folder {};
  ASSERT_EQ(::stat((home / "kestrava-service").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(ServiceLifecycleTest, APortInUseIsReported) {
  Start();
  // A second instance on the first one's port must exit with 1 and name the address it could not
  // listen on.
  const CommandResult second = RunService(
      {"--listen", "127.0.0.1:" + std::to_string(Service().Port()), "--data", Data().string()});
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(
      Contains(second.err, "cannot listen on 127.0.0.1:" + std::to_string(Service().Port())))
      << second.err;
}

// SIGTERM must not wait on an idle keep-alive connection. An upload whose body is half sent when
// the signal arrives must still be read to the end and answered 200 OK.
TEST_F(ServiceLifecycleTest, SigtermFinishesTheRequestInFlightAndExitsZero) {
  AddUser("bob", "secret1");
  Start();
  ASSERT_EQ(SignIn("resu=bob&ssap=secret1&ver=1.2"), "Y");
  // An idle keep-alive connection must not delay the stop.
  RawConnection idle(Service().Port());
  // One full request and reply leave this connection open and idle, not in the middle of a
  // request.
  ASSERT_TRUE(idle.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(idle.ReadReply(5s).starts_with("HTTP/1.1 200"));

  // Fields in order: user, password, picture number, message, game, version, JPEG. Only the first
  // half of the body is sent before the signal.
  const UploadFields fields{"bob", "secret1", 1, "in flight", "g", "1.2", MakeJpeg(64, 48)};
  const std::string body = UploadBody(fields);
  RawConnection upload(Service().Port());
  ASSERT_TRUE(upload.Send(
      "POST /users/upload.php HTTP/1.1\r\nHost: x\r\nContent-Type: " + UploadContentType() +
      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
      body.substr(0, body.size() / 2)));
  ASSERT_TRUE(Service().WaitForLog("listening"));
  // This gives the service time to take in the first half before it is signalled.
  std::this_thread::sleep_for(100ms);
  // Taken before the kill, so the 5 s bound below covers the whole stop, including the rest of the
  // upload.
  const auto stopAt = std::chrono::steady_clock::now();
  ::kill(Service().Pid(), SIGTERM);
  std::this_thread::sleep_for(200ms);
  // The second half is sent 200 ms after SIGTERM, so the service must still be reading this
  // request after the signal.
  ASSERT_TRUE(upload.Send(body.substr(body.size() / 2)));
  const std::string reply = upload.ReadReply(5s);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 ")) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\nOK")) << reply;

  const int status = Service().Terminate(5s);
  EXPECT_EQ(status, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 5s);
  EXPECT_TRUE(Service().WaitForLog("kestrava-service: stopped", 1s));

  // New connections are refused; the upload was kept.
  EXPECT_THROW(RawConnection(Service().Port()), std::runtime_error);
  // A fresh start on the same data shows the message, which proves the upload finished during the
  // stop was stored.
  Start();
  const auto state = Get("/cam/bob.json");
  ASSERT_TRUE(state);
  EXPECT_TRUE(Contains(state->body, "\"message\":\"in flight\""));
}

TEST_F(ServiceLifecycleTest, AnAcceptedUploadAndACreatedAccountSurviveSigkill) {
  Start();
  // The account is created over HTTP on a running service, not with add-user. The kill that
  // follows gives the service no chance to shut down in order.
  const auto created =
      Service().Client().Post("/signup.php", "user=bob&password=secret1&password2=secret1",
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 200);
  Service().Kill();

  Start();
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=1.2"), "Y");
  const UploadFields fields{"bob", "secret1", 2, "kept", "g", "1.2", MakeJpeg(64, 48, 5)};
  // Only an upload answered OK counts as accepted. After the next kill its picture must read back
  // byte for byte.
  ASSERT_EQ(Upload(fields)->body, "OK");
  Service().Kill();

  Start();
  EXPECT_EQ(Get("/cam/bob.jpg")->body, fields.jpeg);
}

TEST_F(ServiceLifecycleTest, APictureWhoseFileWentMissingShowsAsNoPicture) {
  AddUser("bob", "secret1");
  Start();
  const UploadFields fields{"bob", "secret1", 1, "lost", "g", "1.2", MakeJpeg(64, 48, 5)};
  ASSERT_EQ(Upload(fields)->body, "OK");
  Service().Kill();
  // Deleted by hand, or lost with a damaged disk.
  std::vector<std::filesystem::path> files;
  // One upload leaves exactly one regular file. Its stem is the picture id used in the
  // /cam/<user>/picture/<id>.jpg path.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Data() / "pictures")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);
  const std::string id = files.front().stem().string();
  std::filesystem::remove(files.front());

  Start();
  struct Case {
    std::string path;
    int status;
  };
  // With its file gone, the picture's image, its per-id path and the user's JSON answer 404. The
  // user's page and the index still answer 200.
  for (const Case& c : std::vector<Case>{{"/cam/bob.jpg", 404},
                                         {"/cam/bob/picture/" + id + ".jpg", 404},
                                         {"/cam/bob.json", 404},
                                         {"/cam/bob", 200},
                                         {"/", 200}}) {
    const auto reply = Get(c.path);
    ASSERT_TRUE(reply) << c.path;
    EXPECT_EQ(reply->status, c.status) << c.path;
  }
  // The next upload shows as usual.
  const UploadFields next{"bob", "secret1", 2, "back", "g", "1.2", MakeJpeg(64, 48, 6)};
  ASSERT_EQ(Upload(next)->body, "OK");
  EXPECT_EQ(Get("/cam/bob.jpg")->body, next.jpeg);
  // Start-up and the reads said so.
  EXPECT_TRUE(Service().WaitForLog("1 pictures have lost their file"));
  EXPECT_TRUE(Service().WaitForLog("picture " + id + " of bob has no file"));
}

// Runs a query on the database file; the first column of every row.
std::vector<std::string> Query(const std::filesystem::path& file, const char* sql) {
  // Opens the file directly with sqlite3, not through the service. An open failure returns the
  // single row "cannot open", so any comparison made by a caller fails visibly.
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    // sqlite3_open can hand back a handle even when it fails, so it is closed here too.
    sqlite3_close(db);
    return {"cannot open"};
  }
  // Errors from sqlite3_exec are ignored: a failing query yields only the rows it produced before
  // the error, often none.
  sqlite3_exec(
      db, sql,
      [](void* out, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(out)->push_back(values[0] != nullptr ? values[0]
                                                                                    : "NULL");
        return 0;
      },
      &rows, nullptr);
  sqlite3_close(db);
  return rows;
}

// Five rounds, each of which starts the service, streams uploads from a second thread, kills the
// service at a random moment and then checks the database and the files it left.
TEST_F(ServiceLifecycleTest, RepeatedSigkillsDuringUploadsLeaveASoundDatabase) {
  AddUser("bob", "secret1");
  // A fixed seed makes the random kill delays the same on every run.
  std::mt19937 random(12345);
  // Upload N sends jpegs[N % 3], so a picture read back shows which it is.
  const std::vector<std::string> jpegs = {MakeJpeg(320, 240, 1), MakeJpeg(320, 240, 2),
                                          MakeJpeg(320, 240, 3)};
  // Keeps counting across rounds, so upload messages stay unique. Only the uploader thread changes
  // it, and that thread is joined before the next round starts.
  int sequence = 0;
  for (int round = 0; round < 5; ++round) {
    Start();
    std::atomic<int> lastAccepted{-1};
    std::atomic<bool> stop{false};
    // Posts one upload after another on a single client. A failed request, which is what the kill
    // causes, or the stop flag ends the loop.
    std::thread uploader([&] {
      auto client = Service().Client();
      while (!stop) {
        const int number = ++sequence;
        // The picture number cycles from 1 to 5: for example, upload 7 gets number 3.
        UploadFields fields{"bob",
                            "secret1",
                            number % 5 + 1,
                            "upload " + std::to_string(number),
                            "g",
                            "1.2",
                            jpegs[static_cast<std::size_t>(number) % jpegs.size()]};
        const auto reply =
            client.Post("/users/upload.php", UploadBody(fields), UploadContentType());
        if (!reply) break;
        if (reply->body == "OK") lastAccepted = number;
      }
    });
    // Killed at some moment of the stream, mostly in the middle of an upload.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    // Waits for at least three accepted uploads, or gives up after 20 s. Then it waits a random 0
    // to 39 ms, so the kill lands at varying points in an upload.
    while (lastAccepted < 3 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(1ms);
    }
    if (lastAccepted >= 3) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    // The kill comes before stop is set, so the uploader is most likely in the middle of a
    // request. stop only covers a loop that was between requests.
    Service().Kill();
    stop = true;
    uploader.join();
    ASSERT_GE(lastAccepted, 3) << "no uploads accepted";

    // The last accepted upload is kept; the one in flight may be too.
    const std::string accepted = "upload " + std::to_string(lastAccepted.load());
    const std::string inFlight = "upload " + std::to_string(lastAccepted.load() + 1);
    const auto messages =
        Query(Data() / "kestrava.db", "SELECT message FROM pictures ORDER BY id DESC");
    const auto ids = Query(Data() / "kestrava.db", "SELECT id FROM pictures ORDER BY id DESC");
    // The two queries use the same order, so messages[i] belongs to ids[i].
    ASSERT_EQ(ids.size(), messages.size());
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.front() == accepted || messages.front() == inFlight)
        << messages.front() << " after " << accepted;
    EXPECT_NE(std::find(messages.begin(), messages.end(), accepted), messages.end()) << accepted;
    // However many uploads were accepted over all the rounds, no more than ten rows may remain.
    EXPECT_LE(messages.size(), 10u);

    // A new run opens the killed database and shows the same.
    Start();
    const auto state = Get("/cam/bob.json");
    ASSERT_TRUE(state);
    EXPECT_TRUE(Contains(state->body, "\"message\":\"" + messages.front() + "\""));
    // Files a kill left without their row are gone once it has started.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Data() / "pictures")) {
      files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, ids.size()) << "round " << round;
    // Every picture kept, the accepted ones among them, reads back whole.
    for (std::size_t i = 0; i < ids.size(); ++i) {
      // The number after "upload " picks the JPEG that was sent: "upload 7" must read back as
      // jpegs[1].
      const int number = std::stoi(messages[i].substr(messages[i].find(' ') + 1));
      const auto picture = Get("/cam/bob/picture/" + ids[i] + ".jpg");
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->status, 200) << messages[i];
      EXPECT_TRUE(picture->body == jpegs[static_cast<std::size_t>(number) % jpegs.size()])
          << messages[i] << " in round " << round;
    }
    // The service is killed first, so the integrity check runs on the file exactly as a kill
    // leaves it. The check must return the single row "ok".
    Service().Kill();
    EXPECT_EQ(Query(Data() / "kestrava.db", "PRAGMA integrity_check"),
              std::vector<std::string>{"ok"})
        << "round " << round;
  }
}

}  // namespace
}  // namespace kestrava::service::test
