// Statistics samples of an image: black subtracted, normalised by the white level.
#pragma once

#include <array>

#include "images/raw_image.h"

namespace host::images {

struct Sample {
    float r;
    float g;
    float b;
    bool saturated;  // a pixel of the sample at or above the saturation level
};

// Reads rows of samples: per channel (raw - black) / (white - black); a mosaic's quad gives
// one sample with G the mean of its two greens.
class SampleReader {
public:
    // `saturation`: the normalised level at or above which a pixel is saturated.
    SampleReader(const RawImage& image, float saturation);

    // Samples [first, first + count) of sample row `row` into `out`.
    void read(unsigned row, unsigned first, unsigned count, Sample* out) const;

private:
    void read_quads(unsigned row, unsigned first, unsigned count, Sample* out) const;
    void read_pixels(unsigned row, unsigned first, unsigned count, Sample* out) const;

    const RawImage& image_;
    float saturation_;
    std::array<float, 4> scale_{};  // 1 / (white - black), per quad position or channel
    // Bayer: quad position of the red, of the two green and of the blue pixel.
    int red_ = 0;
    int green1_ = 1;
    int green2_ = 2;
    int blue_ = 3;
};

}  // namespace host::images
