// The error of an image file that cannot be read.
#pragma once

#include <string>

namespace host::images {

// Throws std::runtime_error "FILE: WHAT".
[[noreturn]] void refuse_image(const std::string& file, const std::string& what);

}  // namespace host::images
