// Reading 16-bit linear and 8-bit sRGB PNG files.
#pragma once

#include <string>

#include "images/raw_image.h"

namespace host::images {

// An RGB PNG of 16 bits per channel, taken as linear, or of 8 bits, linearised by the sRGB
// curve (a convenience: 8 bits leave the shadows coarse). Refuses palette, grey and alpha
// images, truncated or corrupt files and sizes beyond the bounds; every message names `file`.
RawImage read_png(const std::string& file);

}  // namespace host::images
