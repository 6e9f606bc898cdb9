/*
 * Produces the plain text pages. SponsorPage picks a fixed heading and paragraph for a known topic
 * and renders them through MessagePage, which escapes both into one heading and one paragraph.
 */
#include "service/site/pages/info_pages.h"

#include "service/site/escaping.h"
#include "service/site/pages/page_layout.h"

namespace kestrava::service {

std::optional<std::string> SponsorPage(std::string_view topic) {
  std::string heading;
  std::string text;
  if (topic == "currency") {
    heading = "Sponsor with currency";
    text =
        "Kestrava is free to use. Running a cam site costs its owner a machine and bandwidth; if "
        "you enjoy the cams here, ask the site's administrator how to chip in.";
  } else if (topic == "game") {
    heading = "Sponsor a game";
    text =
        "Made a game? Players can put any game on their cam once it is on the site's game list. "
        "Send the administrator your game's name and the class name of its window.";
  } else if (topic == "code") {
    heading = "Sponsor with code";
    text =
        "Kestrava and this service are built from source anyone can read. Fixes, tests and ideas "
        "are welcome from anyone who wants to help.";
  } else {
    // Topics are compared exactly, so "Game" or an empty topic yields nothing.
    return std::nullopt;
  }
  return MessagePage(heading, text);
}

std::string MessagePage(std::string_view heading, std::string_view text) {
  const std::string title = EscapeHtml(heading);
  // The title given to RenderPage is the raw heading; only the markup written here is escaped.
  return RenderPage({std::string(heading)}, "<main>\n<h1>" + title + "</h1>\n<p id=\"message\">" +
                                                EscapeHtml(text) + "</p>\n</main>\n");
}

}  // namespace kestrava::service
