#pragma once

// User text (names, games, messages) goes into pages and JSON only through
// these, so that no byte of it can become markup or script.

#include <string>
#include <string_view>

namespace kestrava::service {

// Replaces & < > " ' by character references: safe in element text and in
// quoted attribute values.
std::string EscapeHtml(std::string_view text);

// The text as a JSON string literal, quotes included. Besides what JSON
// requires, "<", ">" and "&" are escaped too, so the literal stays inert
// even if it ever lands inside markup. Other bytes, UTF-8 included, pass.
std::string JsonString(std::string_view text);

}  // namespace kestrava::service
