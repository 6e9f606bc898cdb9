/*
 * Parses a multipart/form-data body held in memory. MultipartBoundary takes the boundary from the
 * Content-Type. ParseMultipart then walks the body delimiter by delimiter, reads each part's
 * header lines with ReadPartHead, and records the content between its blank line and the next
 * delimiter as a view into the body. ParseParameters serves both the Content-Type and each
 * Content-Disposition. Any error clears the parts already found.
 */
#include "service/site/multipart_body.h"

#include <string.h>

#include <algorithm>
#include <cctype>

namespace kestrava::service {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Searches with memmem from an offset. The result is an index into the whole haystack, or npos
// when absent or when from is past the end.
std::size_t Find(std::string_view haystack, std::string_view needle, std::size_t from) {
  if (from > haystack.size()) return std::string_view::npos;
  const void* found =
      ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
  return found == nullptr
             ? std::string_view::npos
             : static_cast<std::size_t>(static_cast<const char*>(found) - haystack.data());
}

// Header parameters: `type; name=value; name="quoted \" value"`. Calls
// onParameter(name, value) for each; false when the text is malformed.
template <typename OnParameter>
bool ParseParameters(std::string_view text, std::string_view& type, OnParameter onParameter) {
  // The text before the first ";" is the type, e.g. "form-data" in `form-data; name="pic"`.
  const std::size_t semicolon = text.find(';');
  type = Trim(text.substr(0, semicolon));
  std::size_t pos = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos == text.size()) break;
    const std::size_t equals = text.find('=', pos);
    if (equals == std::string_view::npos) return false;
    const std::string_view name = Trim(text.substr(pos, equals - pos));
    pos = equals + 1;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    std::string value;
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash takes the next character literally, so `"a\"b"` yields a"b. A backslash as
        // the last character is kept.
        if (c == '\\' && pos < text.size()) {
          value += text[pos++];
        } else {
          value += c;
        }
      }
      if (!closed) return false;
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
      // After the closing quote, only blanks may come before the next ";" or the end.
      if (pos < text.size() && text[pos] != ';') return false;
    } else {
      // An unquoted value runs to the next ";" and is trimmed; it may be empty.
      const std::size_t end = std::min(text.find(';', pos), text.size());
      value = std::string(Trim(text.substr(pos, end - pos)));
      pos = end;
    }
    if (pos < text.size()) ++pos;  // the ";"
    // Parameters are reported in order, repeats included; each caller decides which repeat counts.
    onParameter(name, std::move(value));
  }
  return true;
}

// Reads the header lines of one part into it; returns the error text, empty when fine.
std::string ReadPartHead(std::string_view head, MultipartPart& part) {
  bool disposition = false;
  while (!head.empty()) {
    const std::size_t end = head.find(kLineBreak);
    const std::string_view line = head.substr(0, end);
    // Lines are split at CR LF only. The last line needs no line break because the caller cuts the
    // head before the blank line.
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return "malformed part header";
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (EqualsIgnoringCase(name, "Content-Disposition")) {
      if (disposition) return "part with two Content-Disposition headers";
      disposition = true;
      std::string_view type;
      bool named = false;
      const bool wellFormed =
          ParseParameters(value, type, [&](std::string_view parameter, std::string text) {
            // Parameter names compare without case. A repeated name keeps the last value, and
            // parameters other than name and filename are ignored.
            if (EqualsIgnoringCase(parameter, "name")) {
              part.name = std::move(text);
              named = true;
            } else if (EqualsIgnoringCase(parameter, "filename")) {
              part.filename = std::move(text);
            }
          });
      if (!wellFormed) return "malformed Content-Disposition header";
      if (!EqualsIgnoringCase(type, "form-data")) return "part that is not form-data";
      if (!named) return "part without a name";
    } else if (EqualsIgnoringCase(name, "Content-Type")) {
      // Other headers are ignored; a second Content-Type replaces the first.
      part.contentType = std::string(value);
    }
  }
  if (!disposition) return "part without a Content-Disposition header";
  return {};
}

}  // namespace

std::optional<std::string> MultipartBoundary(std::string_view contentType) {
  std::string_view type;
  std::optional<std::string> boundary;
  const bool wellFormed =
      ParseParameters(contentType, type, [&](std::string_view name, std::string value) {
        // Only the first boundary parameter is kept.
        if (EqualsIgnoringCase(name, "boundary") && !boundary) boundary = std::move(value);
      });
  if (!wellFormed || !EqualsIgnoringCase(type, "multipart/form-data") || !boundary) {
    return std::nullopt;
  }
  // RFC 2046: 1 to 70 characters, none a control character.
  if (boundary->empty() || boundary->size() > 70) return std::nullopt;
  for (const char c : *boundary) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      return std::nullopt;
    }
  }
  return boundary;
}

MultipartResult ParseMultipart(std::string_view body, std::string_view boundary,
                               const MultipartLimits& limits) {
  MultipartResult result;
  auto fail = [&](std::string error) {
    result.parts.clear();
    result.error = std::move(error);
    return result;
  };
  // Each delimiter after the first is preceded by CR LF, which belongs to the delimiter rather
  // than to the content before it.
  const std::string delimiter = "--" + std::string(boundary);
  const std::string innerDelimiter = "\r\n" + delimiter;

  // A delimiter counts only when followed by "--", blanks or a line break: a
  // longer boundary that merely starts with ours is content.
  auto isDelimiterEnd = [&](std::size_t at) {
    if (at >= body.size()) return false;
    return body.substr(at, 2) == "--" || body[at] == '\r' || body[at] == ' ' || body[at] == '\t';
  };

  std::size_t pos = 0;
  // A body that starts with the delimiter has no preamble. Otherwise the first delimiter that
  // follows a line break is searched for, and everything before it is skipped.
  if (body.substr(0, delimiter.size()) == delimiter && isDelimiterEnd(delimiter.size())) {
    pos = delimiter.size();
  } else {
    std::size_t found = Find(body, innerDelimiter, 0);
    while (found != std::string_view::npos && !isDelimiterEnd(found + innerDelimiter.size())) {
      found = Find(body, innerDelimiter, found + 1);
    }
    if (found == std::string_view::npos) return fail("no multipart boundary in the body");
    pos = found + innerDelimiter.size();
  }

  for (;;) {
    // After a delimiter, "--" closes the body. Otherwise optional blanks and a line break must
    // follow before the next part's header lines.
    if (body.substr(pos, 2) == "--") return result;  // the close delimiter; the rest is epilogue
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != kLineBreak) return fail("malformed multipart boundary line");
    pos += 2;

    // Checked before reading another part: with maxParts 32, the 33rd part fails the body.
    if (result.parts.size() == limits.maxParts) return fail("too many parts");
    MultipartPart part;
    if (body.substr(pos, 2) == kLineBreak) return fail("part without a Content-Disposition header");
    // The search for the blank line is confined to maxHeadBytes plus its own four bytes past pos,
    // so a huge header is not scanned to its end. substr clamps the window at the body's end.
    const std::string_view headWindow = body.substr(0, pos + limits.maxHeadBytes + 4);
    const std::size_t headEnd = Find(headWindow, "\r\n\r\n", pos);
    if (headEnd == std::string_view::npos) {
      // A missing blank line means the header is too long when more than maxHeadBytes remain;
      // otherwise the body ended early.
      return fail(body.size() - pos > limits.maxHeadBytes ? "part header too long"
                                                          : "multipart body cut short");
    }
    const std::string error = ReadPartHead(body.substr(pos, headEnd - pos), part);
    if (!error.empty()) return fail(error);
    const std::size_t contentStart = headEnd + 4;

    // Take "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nhi\r\n--b--" as an example.
    // The content is "hi": it ends at "\r\n--b", and the loop then sees "--" and returns.
    std::size_t end = Find(body, innerDelimiter, contentStart);
    while (end != std::string_view::npos && !isDelimiterEnd(end + innerDelimiter.size())) {
      end = Find(body, innerDelimiter, end + 1);
    }
    if (end == std::string_view::npos) return fail("multipart body cut short");
    part.content = body.substr(contentStart, end - contentStart);
    result.parts.push_back(std::move(part));
    pos = end + innerDelimiter.size();
  }
}

}  // namespace kestrava::service
