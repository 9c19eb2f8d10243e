// Line numbers of the values in a JSON text, for messages about what a file holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace host {

// The line (from 1) on which the value of the top-level member `member` of the JSON object
// `text` starts, or, with `index`, that of the array element `index` of that value; 0 when
// there is no such value. `text` must be JSON that the parser has accepted.
std::size_t line_of_member(const std::string& text, const std::string& member,
                           std::optional<std::size_t> index = std::nullopt);

}  // namespace host
