/*
 * Wraps a page body in the frame every page shares: the head with the escaped title and the style
 * sheet, the cam script and its no-script reload only for cam pages, the site header with its
 * links, then the body and the sponsor footer. The result is one complete HTML document.
 */
#include "service/site/pages/page_layout.h"

#include "service/site/escaping.h"

namespace kestrava::service {

std::string RenderPage(const PageOptions& options, std::string_view bodyHtml) {
  std::string page;
  // The frame adds well under a kilobyte around the body, so one allocation usually covers the
  // whole page.
  page.reserve(bodyHtml.size() + 1024);
  page +=
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  page += EscapeHtml(options.title);
  page += " - Kestrava</title>\n<link rel=\"stylesheet\" href=\"/static/style.css\">\n";
  if (options.camPage) {
    page +=
        "<noscript><meta http-equiv=\"refresh\" content=\"30\"></noscript>\n"
        "<script src=\"/static/cam.js\" defer></script>\n";
  }
  page +=
      "</head>\n<body>\n<header><a class=\"site-name\" href=\"/\">Kestrava</a>\n"
      "<nav><a href=\"/\">Live cams</a> <a href=\"/signup.php\">Sign up</a></nav></header>\n";
  // Appended unchanged; the title is the only text this function escapes.
  page += bodyHtml;
  page +=
      "<footer><strong>Help Keep It Free!</strong> "
      "<a href=\"/sponsor/currency.html\">Currency?</a> "
      "<a href=\"/sponsor/game.html\">Game?</a> "
      "<a href=\"/sponsor/code.html\">Code?</a></footer>\n"
      "</body>\n</html>\n";
  return page;
}

}  // namespace kestrava::service
