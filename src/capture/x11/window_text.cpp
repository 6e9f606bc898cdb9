#include "capture/x11/window_text.h"

#include "capture/x11/window_property.h"

namespace kestrava::x11 {
namespace {

// Enough for 255 bytes of text and a look past them; longer titles are cut
// anyway, so there is no use in fetching them whole.
constexpr std::uint32_t kTitleFetchBytes = 256;
// WM_CLASS holds the instance name first, so its class part can start late.
constexpr std::uint32_t kClassFetchBytes = 64 * 1024;

}  // namespace

std::string CutText(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\0'));
  return std::string(bytes.substr(0, kMaxTextBytes));
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string_view ClassPart(std::string_view wmClass) {
  const std::size_t end = wmClass.find('\0');
  if (end == std::string_view::npos) return {};
  std::string_view rest = wmClass.substr(end + 1);
  return rest.substr(0, rest.find('\0'));
}

std::string ReadTitle(const Display& display, xcb_window_t window) {
  return TakeTitle(display, RequestTitle(display, window));
}

TitleRequest RequestTitle(const Display& display, xcb_window_t window) {
  return TitleRequest{RequestProperty(display, window, display.atoms().netWmName, kTitleFetchBytes),
                      RequestProperty(display, window, XCB_ATOM_WM_NAME, kTitleFetchBytes)};
}

std::string TakeTitle(const Display& display, TitleRequest request) {
  const auto net = TakeProperty(display, request.netWmName);
  const auto plain = TakeProperty(display, request.wmName);

  // _NET_WM_NAME is always UTF-8; a value of any other type is a broken
  // client, and WM_NAME is the better guess then.
  if (net && net->format == 8 && net->type == display.atoms().utf8String) {
    return CutText(net->bytes);
  }
  if (plain && plain->format == 8) {
    // STRING is Latin-1 by definition; UTF8_STRING and COMPOUND_TEXT are
    // taken as they are (their ASCII part reads the same).
    if (plain->type == XCB_ATOM_STRING) return CutText(Latin1ToUtf8(CutText(plain->bytes)));
    return CutText(plain->bytes);
  }
  return {};
}

xcb_get_property_cookie_t RequestClassName(const Display& display, xcb_window_t window) {
  return RequestProperty(display, window, XCB_ATOM_WM_CLASS, kClassFetchBytes);
}

std::string TakeClassName(const Display& display, xcb_get_property_cookie_t cookie) {
  const auto value = TakeProperty(display, cookie);
  if (!value || value->format != 8) return {};
  return CutText(ClassPart(value->bytes));
}

std::string ReadClassName(const Display& display, xcb_window_t window) {
  return TakeClassName(display, RequestClassName(display, window));
}

}  // namespace kestrava::x11
