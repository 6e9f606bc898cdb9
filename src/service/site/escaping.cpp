/*
 * Escapes text for two outputs. EscapeHtml replaces the five characters with meaning in HTML text
 * and quoted attributes. JsonString returns a complete quoted JSON string literal.
 */
#include "service/site/escaping.h"

#include <cstdio>

namespace kestrava::service {

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  // The reservation covers text that needs no escaping; each escape grows the string further.
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (byte < 0x20 || c == '<' || c == '>' || c == '&' || byte == 0x7f) {
          char escape[7];
          std::snprintf(escape, sizeof escape, "\\u%04x", byte);
          quoted += escape;
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace kestrava::service
