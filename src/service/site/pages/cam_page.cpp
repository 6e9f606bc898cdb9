/*
 * Builds a cam's page and its JSON from a CamPicture. CamPage writes the latest picture, its facts
 * and the full history as HTML. EmptyCamPage writes the same element ids with nothing filled in,
 * and CamJson gives the same facts for polling. CamPage and CamJson need cam.history to be
 * non-empty, as Latest reads its front. User text goes through EscapeHtml in markup and through
 * JsonString in JSON.
 */
#include "service/site/pages/cam_page.h"

#include "service/site/escaping.h"
#include "service/site/pages/page_layout.h"
#include "service/site/pages/time_text.h"
#include "service/site/program_message.h"

namespace kestrava::service {
namespace {

std::string SizeAttributes(const PictureInfo& picture) {
  return "width=\"" + std::to_string(picture.width) + "\" height=\"" +
         std::to_string(picture.height) + "\"";
}

}  // namespace

std::string LatestPictureUrl(std::string_view name, std::int64_t id) {
  // The picture id in the query gives each new latest picture its own address, so a cached older
  // one is not shown in its place.
  return "/cam/" + std::string(name) + ".jpg?v=" + std::to_string(id);
}

std::string PastPictureUrl(std::string_view name, std::int64_t id) {
  // Names go into these paths unencoded; callers escape the result for HTML or JSON.
  return "/cam/" + std::string(name) + "/picture/" + std::to_string(id) + ".jpg";
}

std::string CamPage(const CamPicture& cam, std::int64_t nowMs) {
  const std::string name = EscapeHtml(cam.name);
  const PictureInfo& latest = cam.Latest();
  // data-picture holds the latest id; the empty page writes 0 there.
  std::string body = "<main id=\"cam\" data-name=\"" + name + "\" data-picture=\"" +
                     std::to_string(latest.id) + "\">\n<h1>" + name + "</h1>\n";
  body += "<figure><img id=\"cam-picture\" src=\"" +
          EscapeHtml(LatestPictureUrl(cam.name, latest.id)) + "\" " + SizeAttributes(latest) +
          " alt=\"Latest picture from " + name + "\"></figure>\n";
  body += "<dl class=\"cam-facts\">\n<dt>Game</dt><dd id=\"cam-game\">" + EscapeHtml(latest.game) +
          "</dd>\n<dt>Message</dt><dd id=\"cam-message\">" +
          EscapeHtml(MessageAsTyped(latest.message)) +
          "</dd>\n<dt>Sent</dt><dd><time id=\"cam-time\" datetime=\"" + IsoUtc(latest.sentMs) +
          "\">" + UtcText(latest.sentMs) + "</time> (<span id=\"cam-age\">" +
          AgeText(latest.sentMs, nowMs) + "</span>)</dd>\n</dl>\n";
  body += "<h2>Last pictures</h2>\n<ol id=\"cam-history\">\n";
  // The history is newest first and includes the latest picture, so that picture is listed here a
  // second time.
  for (const PictureInfo& picture : cam.history) {
    const std::string url = EscapeHtml(PastPictureUrl(cam.name, picture.id));
    body += "<li><a href=\"" + url + "\"><img src=\"" + url + "\" " + SizeAttributes(picture) +
            " alt=\"Picture sent " + UtcText(picture.sentMs) + "\"></a></li>\n";
  }
  body += "</ol>\n</main>\n";
  return RenderPage({cam.name + "'s cam", true}, body);
}

std::string EmptyCamPage(std::string_view name) {
  const std::string escaped = EscapeHtml(name);
  std::string body = "<main id=\"cam\" data-name=\"" + escaped + "\" data-picture=\"0\">\n<h1>" +
                     escaped + "</h1>\n";
  // The script fills these in when the first picture arrives.
  body += "<figure><img id=\"cam-picture\" hidden alt=\"Latest picture from " + escaped +
          "\"></figure>\n<p id=\"cam-waiting\">" + escaped + " has not sent a picture yet.</p>\n";
  // The ids match those of CamPage, so the same elements exist on both pages.
  body +=
      "<dl class=\"cam-facts\">\n<dt>Game</dt><dd id=\"cam-game\"></dd>\n"
      "<dt>Message</dt><dd id=\"cam-message\"></dd>\n"
      "<dt>Sent</dt><dd><time id=\"cam-time\"></time> (<span id=\"cam-age\"></span>)</dd>\n</dl>\n"
      "<h2>Last pictures</h2>\n<ol id=\"cam-history\"></ol>\n</main>\n";
  return RenderPage({std::string(name) + "'s cam", true}, body);
}

std::string CamJson(const CamPicture& cam, std::int64_t nowMs) {
  const PictureInfo& latest = cam.Latest();
  auto pictureFields = [&](const PictureInfo& picture) {
    return "\"id\":" + std::to_string(picture.id) + ",\"width\":" + std::to_string(picture.width) +
           ",\"height\":" + std::to_string(picture.height) +
           ",\"sent\":" + JsonString(IsoUtc(picture.sentMs)) +
           ",\"sentText\":" + JsonString(UtcText(picture.sentMs));
  };
  // For example, a cam "ann" with latest id 7 gives url "/cam/ann.jpg?v=7", while each history
  // entry links to "/cam/ann/picture/<id>.jpg".
  std::string json =
      "{\"name\":" + JsonString(cam.name) + "," + pictureFields(latest) +
      ",\"number\":" + std::to_string(latest.number) + ",\"game\":" + JsonString(latest.game) +
      ",\"message\":" + JsonString(MessageAsTyped(latest.message)) +
      ",\"age\":" + JsonString(AgeText(latest.sentMs, nowMs)) +
      ",\"url\":" + JsonString(LatestPictureUrl(cam.name, latest.id)) + ",\"history\":[";
  // The comma goes before every entry but the first, keeping the array valid JSON.
  for (std::size_t i = 0; i < cam.history.size(); ++i) {
    if (i > 0) json += ",";
    json += "{" + pictureFields(cam.history[i]) +
            ",\"url\":" + JsonString(PastPictureUrl(cam.name, cam.history[i].id)) + "}";
  }
  json += "]}";
  return json;
}

}  // namespace kestrava::service
