// Reading an image of any supported format, recognised from its content.
#pragma once

#include <string>

#include "images/raw_image.h"

namespace host::images {

enum class ImageFormat {
    png,
    tiff,
    raw,
    non_linear,  // JPEG, WebP, HEIF, GIF: tone-mapped values that do not measure light
    unknown,
};

// The format of the file's content: PNG by its signature; TIFF by its byte-order mark, unless
// it is a DNG or a camera raw file built on TIFF; a raw file when the raw decoder knows it;
// a non-linear format by its signature. Throws std::runtime_error naming `file` when it
// cannot be opened or is not a regular file.
ImageFormat recognise_format(const std::string& file);

// The name of the non-linear format of `file` ("JPEG"), "" for any other.
std::string non_linear_format_name(const std::string& file);

// Why an image of a non-linear format is refused.
std::string non_linear_reason(const std::string& format_name);

// Throws std::runtime_error naming `file` for an unreadable or unsupported image.
RawImage read_image(const std::string& file);

}  // namespace host::images
