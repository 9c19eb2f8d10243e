// Writing 8-bit sRGB pictures as PNG files.
#pragma once

#include <string>

#include "images/rendering.h"

namespace host::images {

// The PNG file's bytes.
std::string encode_png(const RgbPicture& picture);

// Replaces `file` with the picture in one step. Throws std::runtime_error naming the file.
void write_png_file(const std::string& file, const RgbPicture& picture);

}  // namespace host::images
