// Reading camera raw files and DNGs: the unpacked Bayer data and its levels.
#pragma once

#include <string>

#include "images/raw_image.h"

namespace host::images {

// True when the raw decoder recognises the file's content.
bool is_raw_file(const std::string& file);

// The visible area of the raw mosaic with its black level per quad position, its white level,
// its colour matrix and the camera's white balance when the file has them. Refuses files the
// decoder does not know, layouts other than a 2 x 2 colour filter of red, green and blue,
// truncated or corrupt data and sizes beyond the bounds; every message names `file`.
RawImage read_raw(const std::string& file);

}  // namespace host::images
