#pragma once

// The frame every page shares. Pages carry no inline script or style: the
// Content-Security-Policy allows only the service's own files.

#include <string>
#include <string_view>

namespace kestrava::service {

struct PageOptions {
  std::string title;  // plain text; escaped here
  // Loads /static/cam.js, and reloads the page every 30 s where scripts do not run.
  bool camPage = false;
};

// bodyHtml is markup already built with escaped user text.
std::string RenderPage(const PageOptions& options, std::string_view bodyHtml);

}  // namespace kestrava::service
