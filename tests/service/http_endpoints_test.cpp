// The real kestrava-service on a loopback port: each address's main path and
// its refusals, as the program and browsers meet them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "support/service/raw_connection.h"
#include "support/service/service_fixture.h"
#include "support/service/test_jpeg.h"

namespace kestrava::service::test {
namespace {

using namespace std::chrono_literals;

// True when part occurs anywhere in text; an empty part always matches.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ServiceHttpEndpointsTest : public ServiceFixture {};

// The body is a single letter: "Y" for right credentials at or above the minimum version, "N" for
// a wrong or missing name or password, "U" for a version below the minimum, unreadable or absent.
TEST_F(ServiceHttpEndpointsTest, SignInRepliesExactlyYUOrN) {
  AddUser("bob", "secret1");
  AddUser("carl", "p&s=w+d%1");
  Start({"--min-version", "1.2"});
  const auto reply = Get("/camlogin.php?resu=bob&ssap=secret1&ver=1.2");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "Y");
  EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain");
  // "1,2" is accepted like "1.2", so a comma may stand for the decimal point.
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=1,2"), "Y");
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=2"), "Y");
  EXPECT_EQ(SignIn("resu=bob&ssap=secret2&ver=1.2"), "N");
  EXPECT_EQ(SignIn("resu=nobody&ssap=secret1&ver=1.2"), "N");
  // A missing password gives "N", yet a missing version with the right password gives "U".
  EXPECT_EQ(SignIn("resu=bob&ver=1.2"), "N");
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=1.1"), "U");
  // "1.10" is below the minimum "1.2", so the digits after the point are not compared as a whole
  // number of minor versions.
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=1.10"), "U");
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1&ver=new"), "U");
  EXPECT_EQ(SignIn("resu=bob&ssap=secret1"), "U");
  // The program percent-encodes; a form would write "+" for a blank.
  EXPECT_EQ(SignIn("resu=carl&ssap=p%26s%3Dw%2Bd%251&ver=1.2"), "Y");
  // Every field is percent-decoded, the name and version as well: "%62%6F%62" is "bob" and "1%2C2"
  // is "1,2".
  EXPECT_EQ(SignIn("resu=%62%6F%62&ssap=secret1&ver=1%2C2"), "Y");
}

TEST_F(ServiceHttpEndpointsTest, UploadIsStoredAndServedAsTheLatestPicture) {
  AddUser("bob", "secret1");
  Start();
  UploadFields fields{"bob", "secret1", 1, "first", "Xonotic", "1.2", MakeJpeg(64, 48, 1)};
  auto reply = Upload(fields);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "OK");

  auto picture = Get("/cam/bob.jpg");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  // The stored picture is served back byte for byte.
  EXPECT_EQ(picture->body, fields.jpeg);
  EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(picture->get_header_value("Cache-Control"), "no-cache");
  const std::string etag = picture->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());

  // Sending the ETag back as If-None-Match gets 304 with an empty body while the picture is
  // unchanged.
  auto unchanged = Get("/cam/bob.jpg", {{"If-None-Match", etag}});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->status, 304);
  EXPECT_EQ(unchanged->body, "");

  fields.number = 2;
  fields.jpeg = MakeJpeg(32, 24, 2);
  ASSERT_EQ(Upload(fields)->body, "OK");
  // After a second upload the old tag no longer matches, so the same conditional request gets 200,
  // the new bytes and a different ETag.
  auto changed = Get("/cam/bob.jpg", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, fields.jpeg);
  EXPECT_NE(changed->get_header_value("ETag"), etag);
  EXPECT_EQ(Get("/cam/nobody.jpg")->status, 404);
}

TEST_F(ServiceHttpEndpointsTest, RefusedUploadsGetAReasonAndStoreNothing) {
  AddUser("bob", "secret1");
  Start({"--min-version", "1.2"});
  const UploadFields good{"bob", "secret1", 1, "m", "g", "1.2", MakeJpeg(64, 48)};
  struct Case {
    std::string label;
    int status;
    std::string body;
    // Default member initializer: every case posts as multipart except "not multipart", which
    // names its own type.
    std::string contentType = UploadContentType();
  };
  UploadFields wrongPassword = good;
  wrongPassword.password = "secret2";
  UploadFields notJpeg = good;
  notJpeg.jpeg = "GIF89a not a jpeg at all";
  UploadFields oldProgram = good;
  oldProgram.version = "1.1";
  std::string missingPart = UploadBody(good);
  // Renames the part so the body stays well formed but lacks the "fnum" field; 11 is the length of
  // the text name="fnum".
  missingPart.replace(missingPart.find("name=\"fnum\""), 11, "name=\"xnum\"");
  // The "cut short" case sends only the first 700 bytes of a good body. The "old program" case
  // expects status 200 but, like the rest, a body other than "OK".
  const std::vector<Case> cases = {
      {"wrong password", 403, UploadBody(wrongPassword)},
      {"not a jpeg", 415, UploadBody(notJpeg)},
      {"missing part", 400, missingPart},
      {"cut short", 400, UploadBody(good).substr(0, 700)},
      {"not multipart", 400, "resu=bob&ssap=secret1", "application/x-www-form-urlencoded"},
      {"old program", 200, UploadBody(oldProgram)},
  };
  // Each refusal must carry a non-empty, one-line reason that is never "OK".
  for (const Case& c : cases) {
    const auto reply = Service().Client().Post("/users/upload.php", c.body, c.contentType);
    ASSERT_TRUE(reply) << c.label;
    EXPECT_EQ(reply->status, c.status) << c.label << ": " << reply->body;
    EXPECT_FALSE(reply->body.empty()) << c.label;
    EXPECT_FALSE(Contains(reply->body, "\n")) << c.label;
    EXPECT_NE(reply->body, "OK") << c.label;
  }
  // The old program's refusal is exactly "U", the letter sign-in uses for too old a version.
  EXPECT_EQ(Service()
                .Client()
                .Post("/users/upload.php", UploadBody(oldProgram), UploadContentType())
                ->body,
            "U");
  // None of the refused uploads left a state or picture behind.
  EXPECT_EQ(Get("/cam/bob.json")->status, 404);
  EXPECT_EQ(Get("/cam/bob.jpg")->status, 404);
}

TEST_F(ServiceHttpEndpointsTest, GameListIsTheFileAsLinePairsReadEveryTime) {
  Start();
  auto reply = Get("/gamelist.html");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  const std::string starter = reply->body;
  ASSERT_GE(starter.size(), 4u);
  EXPECT_EQ(starter.substr(starter.size() - 2), "\r\n");
  std::size_t lines = 0;
  // Counts "\r\n" pairs, stepping past each one so a match is not counted twice.
  for (std::size_t at = 0; (at = starter.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_GE(lines, 6u);
  // An even count fits the list being made of line pairs.
  EXPECT_EQ(lines % 2, 0u);
  // The first "\n" sits right after the first "\r", so lines end in CRLF rather than a bare LF.
  EXPECT_EQ(starter.find('\n'), starter.find("\r\n") + 1);

  // The administrator edits the file; no restart.
  std::ofstream(Data() / "gamelist.txt", std::ios::binary | std::ios::trunc)
      << "My Game\nMyGameClass\nOther\r\nOther Title\n";
  // The file is reread per request, and its bare-LF and CRLF endings both come out as CRLF.
  EXPECT_EQ(Get("/gamelist.html")->body, "My Game\r\nMyGameClass\r\nOther\r\nOther Title\r\n");
  std::filesystem::remove(Data() / "gamelist.txt");
  // With the file gone the address answers 404 rather than keeping an old copy.
  EXPECT_EQ(Get("/gamelist.html")->status, 404);
}

TEST_F(ServiceHttpEndpointsTest, StarterGameListIsNotWrittenOverAnAdministratorsList) {
  // The list is written before Start, so the service must keep it instead of laying down its
  // starter list.
  std::filesystem::create_directories(Data());
  std::ofstream(Data() / "gamelist.txt") << "Kept\r\nkept\r\n";
  Start();
  EXPECT_EQ(Get("/gamelist.html")->body, "Kept\r\nkept\r\n");
}

// Posts body to /signup.php as a URL-encoded form, the way a browser submits the sign-up page.
httplib::Result PostForm(ServiceProcess& service, const std::string& body) {
  return service.Client().Post("/signup.php", body, "application/x-www-form-urlencoded");
}

TEST_F(ServiceHttpEndpointsTest, SignUpCreatesAnAccountOrSaysWhyNot) {
  Start();
  const auto form = Get("/signup.php");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  // The form must post back to /signup.php with the three named fields the handler reads.
  for (const std::string field : {"name=\"user\"", "name=\"password\"", "name=\"password2\"",
                                  "method=\"post\"", "action=\"/signup.php\""}) {
    EXPECT_TRUE(Contains(form->body, field)) << field;
  }

  // "%24%24" decodes to "$$", so the account's password is "pa$$word"; signing in with the same
  // encoding then succeeds.
  auto created = PostForm(Service(), "user=new_cam&password=pa%24%24word&password2=pa%24%24word");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 200);
  EXPECT_TRUE(Contains(created->body, "id=\"signup-done\""));
  EXPECT_EQ(SignIn("resu=new_cam&ssap=pa%24%24word&ver=1.2"), "Y");

  struct Case {
    std::string body;
    int status;
  };
  // 409 for a name already taken, also in other letter case, so "NEW_CAM" clashes with "new_cam".
  // 400 for mismatched passwords, for a password as short as "short", for the name "<b>" and for a
  // missing name.
  for (const Case& c : std::vector<Case>{
           {"user=new_cam&password=secret1&password2=secret1", 409},
           {"user=NEW_CAM&password=secret1&password2=secret1", 409},
           {"user=other&password=secret1&password2=secret2", 400},
           {"user=other&password=short&password2=short", 400},
           {"user=%3Cb%3E&password=secret1&password2=secret1", 400},
           {"password=secret1&password2=secret1", 400},
       }) {
    const auto refused = PostForm(Service(), c.body);
    ASSERT_TRUE(refused) << c.body;
    EXPECT_EQ(refused->status, c.status) << c.body;
    // A refused sign-up shows its reason together with the form again.
    EXPECT_TRUE(Contains(refused->body, "id=\"signup-error\"")) << c.body;
    EXPECT_TRUE(Contains(refused->body, "id=\"signup-form\"")) << c.body;
    // The typed name comes back escaped.
    EXPECT_FALSE(Contains(refused->body, "<b>")) << c.body;
  }
  // No refused case created "other", even the ones with a valid password.
  EXPECT_EQ(SignIn("resu=other&ssap=secret1&ver=1.2"), "N");
  // A body that is not a URL-encoded form is refused with 415.
  EXPECT_EQ(Service().Client().Post("/signup.php", "{}", "application/json")->status, 415);
}

TEST_F(ServiceHttpEndpointsTest, HomeAndCamPagesShowTheCamsWithUserTextEscaped) {
  AddUser("bob", "secret1");
  AddUser("quiet", "secret1");
  Start();
  // Both the message and the game hold HTML-special characters so the pages' escaping can be
  // checked.
  UploadFields fields{"bob", "secret1", 1, "<b>hi</b>", "Tux & <Kart>", "1.2", MakeJpeg(64, 48)};
  ASSERT_EQ(Upload(fields)->body, "OK");
  fields.number = 2;
  fields.message = "second \"quoted\" 'one'";
  fields.jpeg = MakeJpeg(64, 48, 9);
  ASSERT_EQ(Upload(fields)->body, "OK");

  const auto home = Get("/");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->status, 200);
  EXPECT_TRUE(Contains(home->body, "id=\"cam-list\""));
  EXPECT_TRUE(Contains(home->body, "href=\"/cam/bob\""));
  EXPECT_TRUE(Contains(home->body, "src=\"/cam/bob.jpg?v="));
  // "&", "<" and ">" are escaped in text the user supplied.
  EXPECT_TRUE(Contains(home->body, "Tux &amp; &lt;Kart&gt;"));
  // Double and single quotes become &quot; and &#39;.
  EXPECT_TRUE(Contains(home->body, "second &quot;quoted&quot; &#39;one&#39;"));
  EXPECT_FALSE(Contains(home->body, "<Kart>"));
  // A user who never uploaded is not listed on the home page.
  EXPECT_FALSE(Contains(home->body, "/cam/quiet\""));
  EXPECT_TRUE(Contains(home->body, "id=\"get-the-program\""));

  const auto cam = Get("/cam/bob");
  ASSERT_TRUE(cam);
  EXPECT_EQ(cam->status, 200);
  // The picture tag carries a "?v=" number and the width and height of the latest upload.
  EXPECT_TRUE(std::regex_search(
      cam->body, std::regex("<img id=\"cam-picture\" src=\"/cam/bob\\.jpg\\?v=[0-9]+\" "
                            "width=\"64\" height=\"48\"")));
  EXPECT_TRUE(Contains(cam->body, "<dd id=\"cam-game\">Tux &amp; &lt;Kart&gt;</dd>"));
  EXPECT_TRUE(Contains(cam->body, "id=\"cam-message\">second &quot;quoted&quot; &#39;one&#39;<"));
  EXPECT_TRUE(Contains(cam->body, "<noscript><meta http-equiv=\"refresh\" content=\"30\">"));
  EXPECT_TRUE(Contains(cam->body, "<script src=\"/static/cam.js\" defer></script>"));
  // The strip holds both pictures; each address gives its bytes.
  const std::regex past("/cam/bob/picture/([0-9]+)\\.jpg");
  std::vector<std::string> ids;
  for (auto it = std::sregex_iterator(cam->body.begin(), cam->body.end(), past);
       it != std::sregex_iterator(); ++it) {
    // A page may link one picture several times in a row; only a change of id starts a new entry,
    // so each picture counts once.
    if (ids.empty() || ids.back() != (*it)[1]) ids.push_back((*it)[1]);
  }
  ASSERT_EQ(ids.size(), 2u);
  // The first id gives the second upload's bytes, so the strip lists the newest picture first.
  EXPECT_EQ(Get("/cam/bob/picture/" + ids[0] + ".jpg")->body, fields.jpeg);
  EXPECT_EQ(Get("/cam/bob/picture/" + ids[1] + ".jpg")->body, MakeJpeg(64, 48));
  // A picture id belonging to bob is not served under another user's name.
  EXPECT_EQ(Get("/cam/quiet/picture/" + ids[0] + ".jpg")->status, 404);

  const auto state = Get("/cam/bob.json");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->get_header_value("Content-Type"), "application/json");
  // The JSON state names the newest picture by the same id as the strip.
  EXPECT_TRUE(Contains(state->body, "\"id\":" + ids[0] + ","));
  EXPECT_TRUE(Contains(state->body, "\"game\":\"Tux \\u0026 \\u003cKart\\u003e\""));
  EXPECT_TRUE(Contains(state->body, "\"width\":64,\"height\":48"));

  const auto waiting = Get("/cam/quiet");
  ASSERT_TRUE(waiting);
  // A known user without pictures gets a 200 waiting page; an unknown one gets 404 naming the
  // user, and a name holding markup is not echoed raw.
  EXPECT_EQ(waiting->status, 200);
  EXPECT_TRUE(Contains(waiting->body, "id=\"cam-waiting\""));
  const auto unknown = Get("/cam/nobody");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
  EXPECT_TRUE(Contains(unknown->body, "nobody"));
  EXPECT_EQ(Get("/cam/%3Cscript%3E")->status, 404);
  EXPECT_FALSE(Contains(Get("/cam/%3Cscript%3E")->body, "<script>"));
}

TEST_F(ServiceHttpEndpointsTest, AMessageShowsAsTypedInTheProgram) {
  AddUser("bob", "secret1");
  Start();
  // Typed: He said "hi", it's -- sent as the program's message filter leaves it.
  const UploadFields fields{"bob", "secret1",       1, "He said &quot;hi&quot;, it''s", "g",
                            "1.2", MakeJpeg(64, 48)};
  ASSERT_EQ(Upload(fields)->body, "OK");
  // The program's &quot; passes through without being escaped a second time, and its doubled
  // apostrophe becomes one, shown as &#39;. The trailing "<" makes the match end where the
  // element's text ends.
  const std::string escaped = "He said &quot;hi&quot;, it&#39;s<";

  const auto home = Get("/");
  ASSERT_TRUE(home);
  EXPECT_TRUE(Contains(home->body, "class=\"cam-message\">" + escaped)) << home->body;
  const auto cam = Get("/cam/bob");
  ASSERT_TRUE(cam);
  EXPECT_TRUE(Contains(cam->body, "id=\"cam-message\">" + escaped)) << cam->body;
  // Neither page escapes twice, keeps the doubled apostrophe or shows raw double quotes.
  for (const auto& page : {home->body, cam->body}) {
    EXPECT_FALSE(Contains(page, "&amp;quot;"));
    EXPECT_FALSE(Contains(page, "it&#39;&#39;s"));
    EXPECT_FALSE(Contains(page, "said \"hi\""));
  }
  const auto state = Get("/cam/bob.json");
  ASSERT_TRUE(state);
  // The JSON carries the decoded text: double quotes as \" and a single apostrophe.
  EXPECT_TRUE(Contains(state->body, "\"message\":\"He said \\\"hi\\\", it's\"")) << state->body;
}

TEST_F(ServiceHttpEndpointsTest, EveryReplyCarriesTheSecurityHeadersAndPagesHaveNoInlineCode) {
  AddUser("bob", "secret1");
  Start();
  ASSERT_EQ(Upload({"bob", "secret1", 1, "m", "g", "1.2", MakeJpeg(16, 16)})->body, "OK");
  // Matches any opening script tag without a src attribute, meaning code written inline in the
  // page.
  const std::regex inlineScript("<script(?![^>]*\\ssrc=)[^>]*>");
  // Matches a style attribute or any on... event handler attribute, in any letter case.
  const std::regex inlineCode("\\s(style|on[a-z]+)\\s*=", std::regex::icase);
  // The paths cover pages, error replies, pictures, JSON, the sign-in reply, the game list and the
  // static files.
  for (const std::string path :
       {"/", "/signup.php", "/cam/bob", "/cam/nobody", "/cam/bob.jpg", "/cam/bob.json",
        "/sponsor/currency.html", "/sponsor/game.html", "/sponsor/code.html", "/nothing",
        "/camlogin.php?resu=bob&ssap=secret1&ver=1.2", "/gamelist.html", "/static/cam.js",
        "/static/style.css"}) {
    const auto reply = Get(path);
    ASSERT_TRUE(reply) << path;
    const std::string policy = reply->get_header_value("Content-Security-Policy");
    EXPECT_TRUE(Contains(policy, "script-src 'self'")) << path;
    EXPECT_TRUE(Contains(policy, "style-src 'self'")) << path;
    EXPECT_FALSE(Contains(policy, "unsafe-inline")) << path;
    EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    // Inline-code checks apply only to HTML replies; the headers are checked on every reply.
    if (Contains(reply->get_header_value("Content-Type"), "text/html")) {
      EXPECT_FALSE(std::regex_search(reply->body, inlineScript)) << path;
      EXPECT_FALSE(std::regex_search(reply->body, inlineCode)) << path;
    }
  }
}

TEST_F(ServiceHttpEndpointsTest, SponsorPagesAndStaticFiles) {
  Start();
  for (const std::string topic : {"currency", "game", "code"}) {
    const auto page = Get("/sponsor/" + topic + ".html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200) << topic;
    EXPECT_TRUE(Contains(page->get_header_value("Content-Type"), "text/html")) << topic;
  }
  // Only the three named topics exist; other names and the bare folder give 404.
  EXPECT_EQ(Get("/sponsor/other.html")->status, 404);
  EXPECT_EQ(Get("/sponsor/")->status, 404);
  const auto script = Get("/static/cam.js");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_TRUE(Contains(script->body, "/cam/"));
  EXPECT_EQ(Get("/static/style.css")->get_header_value("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(Get("/static/other.js")->status, 404);
}

TEST_F(ServiceHttpEndpointsTest, OtherMethodsAreRefused) {
  Start();
  auto client = Service().Client();
  // PUT on a page and POST to sign-in are refused with 405, and GET on the upload address too.
  EXPECT_EQ(client.Put("/", "x", "text/plain")->status, 405);
  EXPECT_EQ(client.Post("/camlogin.php", "x", "text/plain")->status, 405);
  // DELETE on a cam page gets 404 rather than 405, while HEAD on the home page succeeds.
  EXPECT_EQ(client.Delete("/cam/bob")->status, 404);
  EXPECT_EQ(client.Get("/users/upload.php")->status, 405);
  EXPECT_EQ(client.Head("/")->status, 200);
}

TEST_F(ServiceHttpEndpointsTest, LogsOneLinePerRequestWithoutThePassword) {
  AddUser("bob", "secret1");
  Start();
  ASSERT_EQ(SignIn("resu=bob&ssap=secret1&ver=1.2"), "Y");
  ASSERT_EQ(SignIn("resu=bob&ssap=guessed9&ver=1.2"), "N");
  ASSERT_EQ(Get("/nothing")->status, 404);
  // A line holds a UTC timestamp with milliseconds, the client address, method, the path without
  // its query, status, a "1" and the duration in milliseconds to one decimal.
  const std::regex line(
      "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z 127\\.0\\.0\\.1 GET /camlogin\\.php 200 "
      "1 "
      "\\d+\\.\\dms");
  // Each request logs after its reply went out, so lines may lag a moment.
  std::vector<std::string> log;
  int signIns = 0;
  // Polls up to 500 times, 10 ms apart, until both sign-in lines and the 404 line have appeared.
  for (int attempt = 0; attempt < 500; ++attempt) {
    log = Service().Log();
    signIns = static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& entry) {
      return std::regex_match(entry, line);
    }));
    if (signIns >= 2 && Service().WaitForLog("GET /nothing 404", 0ms)) break;
    std::this_thread::sleep_for(10ms);
  }
  // No line holds either password or even the "ssap" field name, since the query is left out.
  for (const auto& entry : log) {
    EXPECT_FALSE(Contains(entry, "secret1")) << entry;
    EXPECT_FALSE(Contains(entry, "guessed9")) << entry;
    EXPECT_FALSE(Contains(entry, "ssap")) << entry;
  }
  // The wrong password is still logged with status 200, because a refused sign-in replies "N" with
  // 200.
  EXPECT_EQ(signIns, 2);
}

}  // namespace
}  // namespace kestrava::service::test
