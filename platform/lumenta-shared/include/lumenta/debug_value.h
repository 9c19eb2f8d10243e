// Values of the debug-data store: the kinds a block may publish.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace DebugFormats {

struct XYdata {
    std::vector<float> x;
    std::vector<float> y;
};

struct MultiPlot {
    std::vector<XYdata> plots;
};

struct BWImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

struct RGBImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // r, g, b per pixel
};

}  // namespace DebugFormats

using DebugValue =
    std::variant<std::string, int, float, bool, std::vector<int>, std::vector<std::vector<int>>, std::vector<float>,
                 DebugFormats::MultiPlot, DebugFormats::XYdata, DebugFormats::BWImage, DebugFormats::RGBImage>;
