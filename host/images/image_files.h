// The image files that command-line arguments name.
#pragma once

#include <string>
#include <vector>

namespace host::images {

// Each argument as it is when it is a file; a folder gives its files (not its subfolders) whose
// content is of a supported image format, by name. Names beginning with "." are left out.
// Throws std::runtime_error naming an argument that does not exist or a folder without images.
std::vector<std::string> image_files(const std::vector<std::string>& arguments);

}  // namespace host::images
