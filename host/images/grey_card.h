// The true white of an image from a grey card in it.
#pragma once

#include <array>
#include <string>

#include "images/block_statistics.h"
#include "images/raw_image.h"

namespace host::images {

// A rectangle x, y, width, height: in pixels, or in fractions of the image when any of the
// four numbers is written with a decimal point.
struct GreyRectangle {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool fractions = false;
};

// Parses "x,y,w,h"; throws std::invalid_argument saying what is wrong.
GreyRectangle parse_grey_rectangle(const std::string& text);

// Fewest unsaturated samples a grey rectangle must hold.
inline constexpr unsigned min_grey_samples = 16;

// [R/G, 1, B/G] of the mean of the unsaturated samples lying wholly inside the rectangle,
// with the lens-shading gains at its centre. Throws std::runtime_error naming the image's file
// for a rectangle outside the image or one with fewer than `min_grey_samples` such samples.
std::array<double, 3> grey_card_white(const RawImage& image, const GreyRectangle& rectangle,
                                      const StatisticsOptions& options);

}  // namespace host::images
