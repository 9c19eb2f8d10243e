// Parsing of the JSON texts the host reads, with a nesting limit, and JSON values as messages show them.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace host {

// Deeper nesting is refused, so that no input can exhaust the stack of the code that walks it.
constexpr int max_json_depth = 100;

// Throws std::invalid_argument with the parser's text (which gives the position or the
// number beyond the range of a double) or the nesting limit.
nlohmann::json parse_json(const std::string& text);

// `value` as compact JSON for a message; invalid UTF-8 replaced, a long text shortened with "...".
std::string shown(const nlohmann::json& value);

}  // namespace host
