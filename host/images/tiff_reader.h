// Reading 16-bit linear RGB TIFF files.
#pragma once

#include <string>

#include "images/raw_image.h"

namespace host::images {

// True when the TIFF file is a DNG or a camera's raw file (it names a camera maker): a file for
// the raw decoder. False when libtiff cannot read its first directory.
bool is_camera_tiff(const std::string& file);

// The first image of a TIFF file of three 16-bit channels per pixel, taken as linear. Refuses
// other bit depths and layouts, truncated or corrupt files and sizes beyond the bounds; every
// message names `file`.
RawImage read_tiff(const std::string& file);

}  // namespace host::images
