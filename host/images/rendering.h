// White-balanced 8-bit sRGB pictures of an image.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "images/raw_image.h"

namespace host::images {

// Three bytes a pixel, row-major, sRGB-encoded.
struct RgbPicture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> pixels;
};

// Gains that make `white` ([R/G, 1, B/G], each above 0) neutral, the smallest 1.
std::array<double, 3> gains_for_white(const std::array<double, 3>& white);

// The whole image: a mosaic demosaiced bilinearly (each missing channel the mean of its
// neighbours of that channel), then per pixel the gains, the file's colour matrix when it has
// one, clipping to [0, 1] and the sRGB curve.
RgbPicture render_picture(const RawImage& image, const std::array<double, 3>& gains);

// A small picture, at most `max_side` pixels a side: the image's samples (a mosaic's quads)
// averaged over squares, then as render_picture. For a report's thumbnails.
RgbPicture render_thumbnail(const RawImage& image, const std::array<double, 3>& gains, unsigned max_side);

// The picture below a white band with `title` centred in it (in the bitmap font, twice its
// size on pictures at least 200 pixels wide; cut at the picture's width).
RgbPicture with_title(const RgbPicture& picture, const std::string& title);

// The pictures next to each other, tops aligned, `gap` grey pixels between them.
RgbPicture side_by_side(const std::vector<RgbPicture>& pictures, unsigned gap);

}  // namespace host::images
