// Statistics samples of an image: raw levels that classify them, and normalised samples.
#pragma once

#include <array>
#include <cstdint>

#include "images/raw_image.h"

namespace host::images {

// A sample's raw R, G and B: a mosaic's quad gives its red, the sum of its two greens and its
// blue; an RGB pixel its three values. Normalised level = (raw - black) / range per channel.
struct SampleLevels {
    // Of a mosaic: the quad positions of the red, the first and second green and the blue pixel.
    std::array<int, 4> position{0, 1, 2, 3};
    std::array<double, 3> black{};  // per channel; G of a mosaic: both greens' blacks added
    std::array<double, 3> range{};  // white - black likewise
    // A sample is saturated when its red, either green or its blue pixel is at or above
    // `saturated_at`, and too dark when each of them lies below `dark_below` (both of raw
    // values, in the order red, green 1, green 2, blue; an RGB pixel's green stands for both).
    std::array<std::uint32_t, 4> saturated_at{};
    std::array<std::uint32_t, 4> dark_below{};
};

// `saturation` and `dark` are fractions of each pixel's range above its black.
SampleLevels sample_levels(const RawImage& image, double saturation, double dark);

struct Sample {
    float r;
    float g;
    float b;
    bool saturated;
};

// Reads rows of normalised samples.
class SampleReader {
public:
    SampleReader(const RawImage& image, double saturation);

    // Samples [first, first + count) of sample row `row` into `out`.
    void read(unsigned row, unsigned first, unsigned count, Sample* out) const;

private:
    Sample normalised(std::uint32_t r, std::uint32_t g1, std::uint32_t g2, std::uint32_t b, std::uint32_t g) const;

    const RawImage& image_;
    SampleLevels levels_;
    std::array<float, 3> black_{};
    std::array<float, 3> scale_{};
};

}  // namespace host::images
