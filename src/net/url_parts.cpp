/*
 * Splits a URL into scheme, host, port, path, document and query without decoding anything.
 * Backslashes become slashes first. The authority is cut out only when "://" is present, and the
 * remainder is then split at its query and fragment.
 */
#include "net/url_parts.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "net/net_errors.h"

namespace kestrava::net {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// At most five digits keeps stoi from overflowing. The range check then rejects 0 and values such
// as 70000, while leading zeros pass, so "00080" gives 80.
std::uint16_t ParsePort(const std::string& text) {
  if (text.empty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw NetError("Invalid port in URL: " + text);
  }
  const int port = std::stoi(text);
  if (port < 1 || port > 65535) throw NetError("Invalid port in URL: " + text);
  return static_cast<std::uint16_t>(port);
}

}  // namespace

UrlParts SplitUrl(const std::string& url) {
  std::string text = url;
  std::replace(text.begin(), text.end(), '\\', '/');

  UrlParts parts;
  std::string rest;
  const std::size_t schemeEnd = text.find("://");
  // Without a scheme there is no authority: the host stays empty, the port keeps its default of
  // 80, and one leading "/" is dropped.
  if (schemeEnd == std::string::npos) {
    parts.scheme = "http";
    rest = text.size() > 0 && text[0] == '/' ? text.substr(1) : text;
  } else {
    parts.scheme = text.substr(0, schemeEnd);
    const std::size_t authorityStart = schemeEnd + 3;
    const std::size_t slash = text.find('/', authorityStart);
    std::string authority = text.substr(
        authorityStart, slash == std::string::npos ? std::string::npos : slash - authorityStart);
    rest = slash == std::string::npos ? "" : text.substr(slash + 1);
    // A user name and password before "@" are never used by the program and
    // are not sent.
    const std::size_t at = authority.rfind('@');
    // The last "@" is the one used, so a password that itself holds "@" is still removed whole.
    if (at != std::string::npos) authority.erase(0, at + 1);
    const std::size_t colon = authority.find(':');
    parts.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      parts.port = ParsePort(authority.substr(colon + 1));
    } else if (SameText(parts.scheme, "http")) {
      parts.port = 80;
    } else if (SameText(parts.scheme, "https")) {
      parts.port = 443;
    } else {
      throw UnknownProtocol();
    }
  }
  // There is no secure transport in this client.
  if (SameText(parts.scheme, "https")) throw NotConnected();

  // Without "?", the first "=" starts the query, so "a/p=1" gives document "p" and query "=1".
  // With neither, the whole rest is path and document.
  std::size_t queryStart = rest.find('?');
  if (queryStart == std::string::npos) queryStart = rest.find('=');
  if (queryStart == std::string::npos) queryStart = rest.size();
  std::string beforeQuery = rest.substr(0, queryStart);
  std::string query = rest.substr(queryStart);
  const std::size_t lastSlash = beforeQuery.rfind('/');
  const std::size_t documentStart = lastSlash == std::string::npos ? 0 : lastSlash + 1;
  parts.path = "/" + beforeQuery.substr(0, documentStart);
  parts.document = beforeQuery.substr(documentStart);

  // The fragment is never sent: a "#" in the document cuts the query as well.
  if (const std::size_t hash = parts.document.find('#'); hash != std::string::npos) {
    parts.document.erase(hash);
    // A "#" before the query means the "?" belonged to the fragment, so "p#f?x=1" leaves document
    // "p" and no query.
    query.clear();
  } else if (const std::size_t queryHash = query.find('#'); queryHash != std::string::npos) {
    query.erase(queryHash);
  }
  parts.query = std::move(query);
  return parts;
}

}  // namespace kestrava::net
