// A cam's page, its state for the page's script, and its pictures.

#include <charconv>
#include <memory>

#include "service/site/pages/cam_page.h"
#include "service/web/replies.h"
#include "service/web/routes.h"

namespace kestrava::service {

void Routes::Cam(std::string_view name, Response& response) {
  if (const auto cam = site_.Latest(name)) {
    ReplyPage(response, 200, CamPage(*cam, CamSite::NowMs()));
  } else if (site_.HasAccount(name)) {
    ReplyPage(response, 200, EmptyCamPage(name));
  } else {
    ReplyMessage(response, 404, "No such cam", "There is no cam called " + std::string(name) + ".");
  }
}

void Routes::CamState(std::string_view name, Response& response) {
  const auto cam = site_.Latest(name);
  if (cam == nullptr) {
    response.status = 404;
    response.set_content("{\"error\":\"no picture\"}", "application/json");
  } else {
    response.status = 200;
    response.set_content(CamJson(*cam, CamSite::NowMs()), "application/json");
  }
  response.set_header("Cache-Control", "no-store");
}

void Routes::LatestPicture(std::string_view name, const Request& request, Response& response) {
  const auto cam = site_.Latest(name);
  if (cam == nullptr) {
    ReplyText(response, 404, "no picture from this cam");
    return;
  }
  // Viewers poll: they revalidate every time and get 304 while nothing changed.
  response.set_header("ETag", cam->etag);
  response.set_header("Cache-Control", "no-cache");
  if (EtagMatches(request.get_header_value("If-None-Match"), cam->etag)) {
    response.status = 304;
    return;
  }
  response.status = 200;
  // The bytes go out straight from the shared cache entry, without a copy.
  response.set_content_provider(
      cam->jpeg.size(), "image/jpeg",
      [cam](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(cam->jpeg.data() + offset, length);
      });
}

void Routes::PastPicture(std::string_view name, std::string_view id, Response& response) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
  std::optional<std::string> jpeg;
  if (error == std::errc() && end == id.data() + id.size() && number > 0) {
    jpeg = site_.PastPicture(name, number);
  }
  if (!jpeg) {
    ReplyText(response, 404, "no such picture");
    return;
  }
  response.status = 200;
  response.set_content(std::move(*jpeg), "image/jpeg");
  // A picture id never shows another picture.
  response.set_header("Cache-Control", "max-age=86400, immutable");
}

}  // namespace kestrava::service
