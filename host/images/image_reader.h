// Reading an image of any supported format, recognised from its content.
#pragma once

#include <string>

#include "images/raw_image.h"

namespace host::images {

enum class ImageFormat { png, tiff, raw, unknown };

// The format of the file's content: PNG by its signature; TIFF by its byte-order mark, unless
// it is a DNG or a camera raw file built on TIFF; a raw file when the raw decoder knows it.
// Throws std::runtime_error naming `file` when it cannot be opened.
ImageFormat recognise_format(const std::string& file);

// Throws std::runtime_error naming `file` for an unreadable or unsupported image.
RawImage read_image(const std::string& file);

}  // namespace host::images
