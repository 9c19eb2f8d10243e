// Bounds on what an image header may ask for, checked before anything is allocated from it.
#pragma once

#include <cstdint>
#include <string>

namespace host::images {

// At most 65535 pixels a side and 200 megapixels: a 16-bit mosaic of 400 MB, an RGB image of
// 1.2 GB; larger than any camera's sensor today.
inline constexpr std::uint64_t max_image_side = 65535;
inline constexpr std::uint64_t max_image_pixels = 200'000'000;

// Throws std::runtime_error naming `file` when width x height is empty or beyond the bounds.
void check_image_size(const std::string& file, std::uint64_t width, std::uint64_t height);

}  // namespace host::images
