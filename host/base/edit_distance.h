// How far apart two names are, for suggesting the name that was meant.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// The number of single-character insertions, deletions and replacements from `a` to `b`.
std::size_t edit_distance(const std::string& a, const std::string& b);

}  // namespace host
