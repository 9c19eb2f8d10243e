// A decoded image: a Bayer mosaic or linear RGB pixels, with the levels that normalise them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::images {

enum class Layout { bayer, rgb };

// Channel numbers used in `RawImage::cfa` and in every RGB triple.
enum Channel : int { red = 0, green = 1, blue = 2 };

struct RawImage {
    std::string file;  // shown in messages
    Layout layout = Layout::rgb;
    unsigned width = 0;   // pixels
    unsigned height = 0;  // pixels
    // Bayer: one value per pixel, row-major. RGB: three values per pixel, interleaved.
    std::vector<std::uint16_t> values;
    // Bayer: the channel at quad position (row % 2) * 2 + column % 2.
    std::array<int, 4> cfa{red, green, green, blue};
    // Bayer: per quad position; RGB: per channel (the fourth unused).
    std::array<float, 4> black{};
    float white = 65535.0f;
    // Row-major 3 x 3 matrix from white-balanced camera RGB to linear sRGB, when the file has one.
    std::optional<std::array<float, 9>> camera_to_srgb;
    // The white the camera chose when the picture was taken, [R/G, 1, B/G], when the file has one.
    std::optional<std::array<double, 3>> camera_white;

    // Statistics samples: a 2 x 2 quad of a mosaic (an odd last row or column is left out), or
    // one pixel of an RGB image.
    unsigned sample_width() const { return layout == Layout::bayer ? width / 2 : width; }
    unsigned sample_height() const { return layout == Layout::bayer ? height / 2 : height; }
};

}  // namespace host::images
