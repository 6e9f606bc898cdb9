#pragma once

// The script and the style sheet the pages load from /static/.

#include <string_view>

namespace kestrava::service {

extern const std::string_view kCamScript;
extern const std::string_view kStyleSheet;

}  // namespace kestrava::service
