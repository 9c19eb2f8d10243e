// The whole text of a file, read in one go.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// The whole text of `file`, an input under the one input rule (base/input_file.h). Throws
// std::invalid_argument, without the file's name, when it is refused or cannot be opened or read.
std::string read_text(const std::filesystem::path& file);

}  // namespace host
