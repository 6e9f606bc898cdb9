/*
 * Installs the service's handlers on the web server and routes every request by hand. The
 * pre-routing handler sends each request to Dispatch, which always reports it handled, so no
 * per-path handlers are needed; Dispatch splits uploads, sign-ups and refusals by method,
 * DispatchGet serves the fixed paths, and CamAddress splits the paths under /cam/. Around this,
 * Install sets security headers on every reply, refuses oversized uploads at Expect: 100-continue,
 * gives the library's bare error replies a text body, turns exceptions into 500 and logs each
 * reply.
 */
#include "service/web/routes.h"

#include <chrono>
#include <exception>

#include "service/site/account_rules.h"
#include "service/site/game_list_file.h"
#include "service/site/pages/home_page.h"
#include "service/site/pages/info_pages.h"
#include "service/site/pages/signup_page.h"
#include "service/site/pages/static_files.h"
#include "service/web/replies.h"
#include "service/web/request_log.h"

namespace kestrava::service {
namespace {

using HandlerResponse = httplib::Server::HandlerResponse;

// Pages load only the service's own script, style and pictures; nothing
// inline runs, so escaped user text is the only way text reaches a page.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; img-src 'self'; script-src 'self'; style-src 'self'; "
    "connect-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A Content-Length of "0" counts as no body; any Transfer-Encoding counts as one.
bool HasBody(const httplib::Request& request) {
  return request.has_header("Transfer-Encoding") ||
         (request.has_header("Content-Length") &&
          request.get_header_value("Content-Length") != "0");
}

void MethodNotAllowed(httplib::Response& response, const char* allowed) {
  response.set_header("Allow", allowed);
  ReplyMessage(response, 405, "Method not allowed", "This address does not take that method.");
}

void NotFound(httplib::Response& response) {
  ReplyMessage(response, 404, "Not found", "There is no page at this address.");
}

void StaticFile(httplib::Response& response, std::string_view content, const char* type) {
  response.status = 200;
  response.set_content(std::string(content), type);
  // Built-in files may be cached for 300 seconds.
  response.set_header("Cache-Control", "max-age=300");
}

}  // namespace

Routes::Routes(CamSite& site, RouteSettings settings)
    : site_(site), settings_(std::move(settings)) {}

void Routes::Install(WebServer& server) {
  server.set_default_headers({
      {"Content-Security-Policy", kContentSecurityPolicy},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "no-referrer"},
  });
  server.set_pre_routing_handler(
      [this](const Request& request, Response& response) { return Dispatch(request, response); });

  // A client announcing an upload beyond the cap is refused before it sends it.
  server.set_expect_100_continue_handler([this](const Request& request, Response& response) {
    // The head is complete when this runs, so the guard must stop counting here, as in Dispatch.
    if (auto* connection = WebServer::CurrentConnection()) connection->EndHead();
    // This check applies to every path that asks to continue; the 413 reply closes the connection
    // in case the client sends the body anyway.
    if (request.get_header_value<std::uint64_t>("Content-Length") > settings_.maxUploadBodyBytes) {
      ReplyText(response, 413, "upload larger than 4 MiB");
      CloseAfterReply(response);
      return 413;
    }
    return 100;
  });

  // Called for every reply of status 400 and up; only those the library made
  // itself (a malformed request, a target too long) have no body yet.
  httplib::Server::HandlerWithResponse errors = [](const Request&, Response& response) {
    // A reply that already has a body or a content provider came from a route and is left as it
    // is.
    if (!response.body.empty() || response.content_length_ > 0) return HandlerResponse::Unhandled;
    ReplyText(response, response.status,
              response.status == 414 ? "request target too long" : "malformed request");
    // The connection closes so the rest of a malformed request is not read as another request.
    CloseAfterReply(response);
    return HandlerResponse::Handled;
  };
  server.set_error_handler(errors);

  // Exceptions not derived from std::exception are logged as "unknown error"; the client gets only
  // a generic 500, and the connection closes since the body may be unread.
  server.set_exception_handler([](const Request&, Response& response, std::exception_ptr error) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    WriteLogLine("kestrava-service: request failed: " + what + "\n");
    ReplyText(response, 500, "internal error");
    CloseAfterReply(response);
  });

  server.set_logger([](const Request& request, const Response& response) {
    const ConnectionStream* connection = WebServer::CurrentConnection();
    RequestLogEntry entry;
    // The log time is taken when the reply is done, not when the request arrived.
    entry.unixMs = CamSite::NowMs();
    entry.client = connection != nullptr ? std::string_view(connection->PeerAddress())
                                         : std::string_view(request.remote_addr);
    entry.method = request.method;
    entry.path = request.path;
    entry.status = response.status;
    // Replies sent through a content provider, such as the latest picture, have no body string, so
    // their announced length is logged.
    entry.bytes = response.body.empty() ? response.content_length_ : response.body.size();
    if (connection != nullptr) {
      entry.milliseconds = std::chrono::duration<double, std::milli>(
                               ConnectionStream::Clock::now() - connection->RequestStart())
                               .count();
    }
    WriteLogLine(RequestLogLine(entry));
  });
}

httplib::Server::HandlerResponse Routes::Dispatch(const Request& request, Response& response) {
  // Ending the head here stops the guard before any body is read, so body bytes never count
  // against the head caps.
  if (auto* connection = WebServer::CurrentConnection()) connection->EndHead();
  const bool get = request.method == "GET" || request.method == "HEAD";
  const std::string& path = request.path;
  // Upload and SignUp read or refuse their bodies themselves; for any other request with a body
  // the connection closes after the reply, e.g. a DELETE / with Content-Length: 10 gets 405 and
  // then the close.
  bool bodyRead = false;
  // The upload path takes only POST; every other method there, GET included, gets 405 with Allow:
  // POST.
  if (path == "/users/upload.php") {
    if (request.method == "POST") {
      Upload(request, response);
      bodyRead = true;
    } else {
      MethodNotAllowed(response, "POST");
    }
  } else if (path == "/signup.php" && request.method == "POST") {
    SignUp(request, response);
    bodyRead = true;
  } else if (get) {
    DispatchGet(request, response);
  } else if (path == "/signup.php") {
    MethodNotAllowed(response, "GET, HEAD, POST");
  } else if (path == "/camlogin.php" || path == "/gamelist.html" || path == "/") {
    MethodNotAllowed(response, "GET, HEAD");
  } else {
    NotFound(response);
  }
  // A body nobody read would be taken for the next request.
  if (!bodyRead && HasBody(request)) CloseAfterReply(response);
  return HandlerResponse::Handled;
}

void Routes::DispatchGet(const Request& request, Response& response) {
  const std::string& path = request.path;
  if (path == "/camlogin.php") {
    SignIn(request, response);
  } else if (path == "/gamelist.html") {
    GameList(response);
  } else if (path == "/") {
    Home(response);
  } else if (path == "/signup.php") {
    ReplyPage(response, 200, SignUpPage());
  } else if (StartsWith(path, "/cam/")) {
    CamAddress(std::string_view(path).substr(5), request, response);
  } else if (StartsWith(path, "/sponsor/") && EndsWith(path, ".html")) {
    // The topic lies between "/sponsor/" and ".html": "/sponsor/abc.html" (17 bytes) gives
    // substr(9, 3) = "abc". The two affixes cannot overlap, so the length never underflows.
    const std::string_view topic = std::string_view(path).substr(9, path.size() - 9 - 5);
    if (auto page = SponsorPage(topic)) {
      ReplyPage(response, 200, std::move(*page));
    } else {
      NotFound(response);
    }
  } else if (path == "/static/cam.js") {
    StaticFile(response, kCamScript, "text/javascript; charset=utf-8");
  } else if (path == "/static/style.css") {
    StaticFile(response, kStyleSheet, "text/css; charset=utf-8");
  } else {
    NotFound(response);
  }
}

// A name reaches the site only when CheckAccountName yields a false result; any other name gets
// 404 here.
void Routes::CamAddress(std::string_view rest, const Request& request, Response& response) {
  const std::size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    // NAME/picture/ID.jpg
    const std::string_view name = rest.substr(0, slash);
    std::string_view picture = rest.substr(slash + 1);
    // Example: "bob/picture/12.jpg" gives name "bob" and picture "picture/12.jpg", whose id is
    // substr(8, 14 - 12) = "12"; "bob/picture/.jpg" passes an empty id, which PastPicture answers
    // with 404.
    if (!CheckAccountName(name) && StartsWith(picture, "picture/") && EndsWith(picture, ".jpg")) {
      PastPicture(name, picture.substr(8, picture.size() - 8 - 4), response);
    } else {
      NotFound(response);
    }
    return;
  }
  // Without a slash the suffix chooses: "bob.jpg" is the latest picture, "bob.json" the page
  // script's state, and a bare "bob" the cam page.
  if (EndsWith(rest, ".jpg")) {
    const std::string_view name = rest.substr(0, rest.size() - 4);
    if (!CheckAccountName(name)) {
      LatestPicture(name, request, response);
    } else {
      ReplyText(response, 404, "no such cam");
    }
  } else if (EndsWith(rest, ".json")) {
    const std::string_view name = rest.substr(0, rest.size() - 5);
    if (!CheckAccountName(name)) {
      CamState(name, response);
    } else {
      ReplyText(response, 404, "no such cam");
    }
  } else if (!CheckAccountName(rest)) {
    Cam(rest, response);
  } else {
    ReplyMessage(response, 404, "No such cam", "There is no cam at this address.");
  }
}

void Routes::GameList(Response& response) {
  // The list is read on every request, so a changed file shows at once; without a list the reply
  // is 404.
  if (auto list = ReadGameList(settings_.dataFolder)) {
    response.status = 200;
    response.set_content(std::move(*list), "text/plain; charset=utf-8");
    response.set_header("Cache-Control", "no-cache");
  } else {
    ReplyText(response, 404, "the game list is missing on this service");
  }
}

void Routes::Home(Response& response) {
  ReplyPage(response, 200, HomePage(site_.LiveCams(), CamSite::NowMs()));
}

}  // namespace kestrava::service
