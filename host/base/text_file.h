// The whole text of a file, read in one go.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// The whole text of `file`. Throws std::invalid_argument when it cannot be opened or read.
std::string read_text(const std::filesystem::path& file);

}  // namespace host
