// The program's sign-in and upload, and the sign-up form.

#include <charconv>

#include "service/site/form_fields.h"
#include "service/site/multipart_body.h"
#include "service/site/pages/signup_page.h"
#include "service/site/upload_form.h"
#include "service/web/replies.h"
#include "service/web/request_log.h"
#include "service/web/routes.h"

namespace kestrava::service {
namespace {

// Counts the bytes of bodies being received, and refuses past a total.
class BodyBudget {
 public:
  // The counter is raised by the announced size whether or not the grant succeeds, and the
  // destructor always lowers it by the same amount, so a budget must live until its request is
  // done.
  BodyBudget(std::atomic<std::size_t>& inFlight, std::size_t bytes, std::size_t limit)
      : inFlight_(inFlight), bytes_(bytes) {
    // fetch_add returns the total before this body; the grant holds only if that total plus this
    // body stays within the limit. Example: limit 8 MiB, 6 MiB in flight, a 3 MiB upload gives 9
    // MiB and is refused, yet its 3 MiB stays counted until the destructor runs.
    granted_ = inFlight_.fetch_add(bytes_) + bytes_ <= limit;
  }
  ~BodyBudget() { inFlight_.fetch_sub(bytes_); }
  // A copy would subtract the same bytes a second time when destroyed.
  BodyBudget(const BodyBudget&) = delete;
  BodyBudget& operator=(const BodyBudget&) = delete;
  bool Granted() const { return granted_; }

 private:
  std::atomic<std::size_t>& inFlight_;
  std::size_t bytes_;
  bool granted_ = false;
};

// A stored picture and the upgrade outcome both answer 200, so the client tells them apart only by
// the reason text.
int UploadStatus(UploadOutcome::Kind kind) {
  switch (kind) {
    case UploadOutcome::Kind::kStored:
    case UploadOutcome::Kind::kUpgrade:
      return 200;
    case UploadOutcome::Kind::kBadAccount:
      return 403;
    case UploadOutcome::Kind::kTooManyFailures:
      return 429;
    case UploadOutcome::Kind::kTooLarge:
      return 413;
    case UploadOutcome::Kind::kNotJpeg:
      return 415;
    case UploadOutcome::Kind::kBadPicture:
      return 400;
  }
  // Reached only for a value outside the listed kinds, which then reads as a bad request.
  return 400;
}

int SignUpStatus(AccountOutcome::Kind kind) {
  switch (kind) {
    case AccountOutcome::Kind::kCreated:
      return 200;
    case AccountOutcome::Kind::kRefused:
      return 400;
    case AccountOutcome::Kind::kNameTaken:
      return 409;
    case AccountOutcome::Kind::kTooMany:
      return 429;
  }
  return 400;
}

}  // namespace

void Routes::SignIn(const Request& request, Response& response) {
  // Missing fields reach the site as empty strings rather than refusing the request.
  const FormFields query = FormFields::Parse(QueryOf(request.target));
  const SignInReply reply =
      site_.SignIn(query.Find("resu").value_or(""), query.Find("ssap").value_or(""),
                   query.Find("ver").value_or(""), request.remote_addr);
  const char* body = reply == SignInReply::kValid     ? "Y"
                     : reply == SignInReply::kUpgrade ? "U"
                                                      : "N";
  // The status is 200 whatever the outcome: only the one-letter body carries the result, and
  // no-store keeps it out of caches.
  response.status = 200;
  response.set_content(body, "text/plain");
  response.set_header("Cache-Control", "no-store");
}

// Reads the body through the connection rather than the library, so the connection's transfer
// deadlines apply; on false the response is already filled in and the caller only returns.
bool Routes::ReadBody(const Request& request, Response& response, std::size_t maxBytes,
                      std::string& body) {
  ConnectionStream* connection = WebServer::CurrentConnection();
  // Only a single plain Content-Length is taken: a chunked body has no length to check against
  // maxBytes in advance, so it gets 411 and a close, since its bytes stay unread.
  if (request.has_header("Transfer-Encoding") || !request.has_header("Content-Length")) {
    ReplyText(response, 411, "send the body with a Content-Length");
    CloseAfterReply(response);
    return false;
  }
  const std::string lengthText = request.get_header_value("Content-Length");
  std::size_t length = 0;
  const auto [end, error] =
      std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length);
  // The whole value must be digits: "12a" stops from_chars at the "a" and fails the end check,
  // "-5" and values past size_t fail in from_chars, and two Content-Length headers are refused
  // even if they agree.
  if (error != std::errc() || end != lengthText.data() + lengthText.size() ||
      request.get_header_value_count("Content-Length") != 1) {
    ReplyText(response, 400, "malformed Content-Length");
    CloseAfterReply(response);
    return false;
  }
  // The length is checked before any byte is read, and the connection closes because the client
  // may still be sending the body.
  if (length > maxBytes) {
    ReplyText(response, 413, "request body too large");
    CloseAfterReply(response);
    return false;
  }
  if (connection == nullptr || !connection->ReadBody(length, body)) {
    // The client stopped sending, sent too slowly or went away: whatever
    // came is dropped, and the connection ends after this reply.
    ReplyText(response, 400, "request body cut short or sent too slowly");
    return false;
  }
  return true;
}

// Refusals before the body is read close the connection, so the unread body is not parsed as the
// next request; refusals after the body was read keep it open.
void Routes::Upload(const Request& request, Response& response) {
  const auto boundary = MultipartBoundary(request.get_header_value("Content-Type"));
  if (!boundary) {
    ReplyText(response, 400, "the upload is not multipart/form-data with a boundary");
    CloseAfterReply(response);
    return;
  }
  // Read before ReadBody validates the header, so that budget is claimed before any body byte is
  // accepted; ReadBody then checks the same header strictly.
  const std::size_t announced = request.get_header_value<std::uint64_t>("Content-Length");
  if (announced > settings_.maxUploadBodyBytes) {
    ReplyText(response, 413, "upload larger than 4 MiB");
    CloseAfterReply(response);
    return;
  }
  // The budget stays held through reading, parsing and storing, and is released when this method
  // leaves by any path, a thrown StoreError included.
  const BodyBudget budget(bodiesInFlight_, announced, settings_.maxBodiesInFlightBytes);
  if (!budget.Granted()) {
    response.set_header("Retry-After", "5");
    ReplyText(response, 503, "too many uploads at once; try again shortly");
    CloseAfterReply(response);
    return;
  }
  auto body = std::make_shared<std::string>();
  if (!ReadBody(request, response, settings_.maxUploadBodyBytes, *body)) return;

  const MultipartResult multipart = ParseMultipart(*body, *boundary);
  // These 400 replies keep the connection, since the whole body has been consumed.
  if (!multipart.error.empty()) {
    ReplyText(response, 400, multipart.error);
    return;
  }
  UploadFormResult form = ReadUploadForm(multipart.parts);
  if (!form.error.empty()) {
    ReplyText(response, 400, form.error);
    return;
  }
  // The shared body string moves into the form, so the form holds the bytes it was parsed from
  // while the site stores them.
  form.form.body = std::move(body);
  // Only StoreError is answered here, with 503 and a log line; any other exception leaves the
  // method and reaches the server's exception handler, which answers 500.
  try {
    const UploadOutcome outcome = site_.Upload(form.form, request.remote_addr);
    ReplyText(response, UploadStatus(outcome.kind), outcome.reason);
  } catch (const StoreError& error) {
    WriteLogLine(std::string("kestrava-service: cannot store a picture: ") + error.what() + "\n");
    ReplyText(response, 503, "the service cannot store pictures right now");
  }
}

void Routes::SignUp(const Request& request, Response& response) {
  const std::string type = request.get_header_value("Content-Type");
  // Only the media type before any ";" is compared, and case-sensitively:
  // "application/x-www-form-urlencoded; charset=UTF-8" passes, a multipart form does not.
  if (type.substr(0, type.find(';')) != "application/x-www-form-urlencoded") {
    ReplyMessage(response, 415, "Sign-up refused", "Please send the sign-up form from its page.");
    CloseAfterReply(response);
    return;
  }
  std::string body;
  if (!ReadBody(request, response, settings_.maxFormBodyBytes, body)) return;
  const FormFields form = FormFields::Parse(body);
  const std::string user = form.Find("user").value_or("");
  const AccountOutcome outcome =
      site_.SignUp(user, form.Find("password").value_or(""), form.Find("password2").value_or(""),
                   request.remote_addr);
  // A created account gets the success page; any other outcome shows the form again with the
  // reason and the entered user name, never the passwords.
  ReplyPage(response, SignUpStatus(outcome.kind),
            outcome.kind == AccountOutcome::Kind::kCreated ? SignedUpPage(user)
                                                           : SignUpPage(outcome.reason, user));
}

}  // namespace kestrava::service
