/*
 * Renders the home page from the list of live cams. Each cam gets one list item with a thumbnail,
 * name, game, message and age, and a fixed paragraph on joining follows. Text from users passes
 * through EscapeHtml.
 */
#include "service/site/pages/home_page.h"

#include "service/site/escaping.h"
#include "service/site/pages/page_layout.h"
#include "service/site/pages/time_text.h"
#include "service/site/program_message.h"

namespace kestrava::service {

std::string HomePage(const std::vector<LiveCam>& cams, std::int64_t nowMs) {
  std::string body = "<main>\n<h1>Live cams</h1>\n";
  // The list element is still written when there are no cams, only empty.
  if (cams.empty()) {
    body += "<p id=\"no-cams\">Nobody is broadcasting right now.</p>\n";
  }
  body += "<ul id=\"cam-list\">\n";
  for (const LiveCam& cam : cams) {
    // Account names hold only letters, digits, "_", "-" and ".": safe in a path.
    const std::string name = EscapeHtml(cam.name);
    const std::string page = "/cam/" + name;
    const PictureInfo& latest = cam.latest;
    // The thumbnail address has the same form as LatestPictureUrl, e.g. "/cam/ann.jpg?v=7" for
    // latest id 7.
    body += "<li class=\"cam\"><a href=\"" + page + "\"><img class=\"thumb\" src=\"" + page +
            ".jpg?v=" + std::to_string(latest.id) + "\" width=\"" + std::to_string(latest.width) +
            "\" height=\"" + std::to_string(latest.height) + "\" alt=\"Latest picture from " +
            name + "\"></a>\n";
    body += "<a class=\"cam-name\" href=\"" + page + "\">" + name + "</a>\n";
    body += "<span class=\"cam-game\">" + EscapeHtml(latest.game) + "</span>\n";
    body +=
        "<span class=\"cam-message\">" + EscapeHtml(MessageAsTyped(latest.message)) + "</span>\n";
    // datetime carries the exact UTC time, while the element text is the age relative to nowMs.
    body += "<time class=\"cam-age\" datetime=\"" + IsoUtc(latest.sentMs) + "\">" +
            AgeText(latest.sentMs, nowMs) + "</time></li>\n";
  }
  body += "</ul>\n";
  body +=
      "<p id=\"get-the-program\">Broadcast your own game: build the Kestrava program from its "
      "source (<code>make run</code>), <a href=\"/signup.php\">create an account</a>, then log in "
      "from the program, pick your game and leave it running beside the game.</p>\n</main>\n";
  return RenderPage({"Live cams"}, body);
}

}  // namespace kestrava::service
