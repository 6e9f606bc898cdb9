/*
 * Undoes the desktop program's two-character substitutions in a single left-to-right scan.
 */
#include "service/site/program_message.h"

namespace kestrava::service {

std::string MessageAsTyped(std::string_view sent) {
  constexpr std::string_view kQuote = "&quot;";
  constexpr std::string_view kApostrophe = "''";
  std::string typed;
  typed.reserve(sent.size());
  while (!sent.empty()) {
    // Each match consumes its whole token, so "'''" becomes one apostrophe from the pair followed
    // by the lone third one: "''".
    if (sent.substr(0, kQuote.size()) == kQuote) {
      typed += '"';
      sent.remove_prefix(kQuote.size());
    } else if (sent.substr(0, kApostrophe.size()) == kApostrophe) {
      typed += '\'';
      sent.remove_prefix(kApostrophe.size());
    } else {
      typed += sent.front();
      sent.remove_prefix(1);
    }
  }
  return typed;
}

}  // namespace kestrava::service
