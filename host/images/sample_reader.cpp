// Statistics samples of an image: raw levels that classify them, and normalised samples.
#include "images/sample_reader.h"

#include <algorithm>
#include <cmath>

namespace host::images {

namespace {

// The smallest raw value at or above `level`, as a threshold (65536: no raw value reaches it).
std::uint32_t raw_threshold(double level) { return std::uint32_t(std::clamp(std::ceil(level), 0.0, 65536.0)); }

// Quad positions of red, first green, second green and blue.
std::array<int, 4> quad_positions(const std::array<int, 4>& cfa) {
    std::array<int, 4> positions{};
    int greens = 0;
    for (int position = 0; position < 4; ++position) {
        const int channel = cfa[std::size_t(position)];
        // The first green met goes to slot 1 and a later one to slot 2. The pattern green, red,
        // blue, green therefore gives the positions {1, 0, 3, 2}.
        const std::size_t slot = channel == red ? 0 : channel == blue ? 3 : std::size_t(1 + std::min(greens++, 1));
        positions[slot] = position;
    }
    return positions;
}

}  // namespace

// Prepares two sets of levels: thresholds on raw values for each of the four pixels of a sample,
// and the black and range that normalise its three channels. Both saturation and dark are
// fractions of the way from black to white.
SampleLevels sample_levels(const RawImage& image, double saturation, double dark) {
    SampleLevels levels;
    // Black and range of each pixel a sample is made of: red, green 1, green 2, blue.
    std::array<double, 4> black{};
    if (image.layout == Layout::bayer) {
        levels.position = quad_positions(image.cfa);
        for (std::size_t k = 0; k < 4; ++k) {
            black[k] = image.black[std::size_t(levels.position[k])];
        }
    } else {
        // An RGB pixel has one green, which fills both green slots so that the thresholds below
        // need no separate case.
        black = {image.black[0], image.black[1], image.black[1], image.black[2]};
    }
    for (std::size_t k = 0; k < 4; ++k) {
        // With black 1000, white 5000 and saturation 0.75 the threshold is 4000, and a raw value
        // equal to it already counts as saturated.
        levels.saturated_at[k] = raw_threshold(black[k] + saturation * (image.white - black[k]));
        levels.dark_below[k] = raw_threshold(black[k] + dark * (image.white - black[k]));
    }
    // A mosaic's two greens are added, not averaged, so their black and range are sums too. With
    // black 1000 and white 5000 these are 2000 and 8000, and a green sum of 6000 normalises to
    // 0.5.
    const double greens = image.layout == Layout::bayer ? 2.0 : 1.0;
    levels.black = {black[0], image.layout == Layout::bayer ? black[1] + black[2] : black[1], black[3]};
    levels.range = {image.white - black[0], greens * image.white - levels.black[1], image.white - black[3]};
    return levels;
}

SampleReader::SampleReader(const RawImage& image, double saturation)
    : image_(image), levels_(sample_levels(image, saturation, 0.0)) {
    for (std::size_t c = 0; c < 3; ++c) {
        black_[c] = float(levels_.black[c]);
        // The reciprocal replaces a division for each sample by a multiplication. White must lie
        // above black in every channel for the scale to be finite and positive.
        scale_[c] = float(1.0 / levels_.range[c]);
    }
}

// The value g is the green to normalise, the sum of both for a mosaic. The separate g1 and g2
// serve only the saturation test, so one clipped green marks the sample even when the sum alone
// would not show it.
Sample SampleReader::normalised(std::uint32_t r, std::uint32_t g1, std::uint32_t g2, std::uint32_t b,
                                std::uint32_t g) const {
    const std::array<std::uint32_t, 4>& at = levels_.saturated_at;
    return {(float(r) - black_[0]) * scale_[0], (float(g) - black_[1]) * scale_[1],
            (float(b) - black_[2]) * scale_[2], r >= at[0] || g1 >= at[1] || g2 >= at[2] || b >= at[3]};
}

// Row, first and count are in samples, not pixels: sample row 3 from sample 5 starts at pixel row
// 6, column 10 of a mosaic. The caller must stay within sample_width and sample_height and provide
// room for count samples.
void SampleReader::read(unsigned row, unsigned first, unsigned count, Sample* out) const {
    if (image_.layout == Layout::rgb) {
        const std::uint16_t* pixel = image_.values.data() + 3 * (std::size_t(row) * image_.width + first);
        for (unsigned k = 0; k < count; ++k, pixel += 3) {
            out[k] = normalised(pixel[0], pixel[1], pixel[1], pixel[2], pixel[1]);
        }
        return;
    }
    const std::size_t width = image_.width;
    const std::uint16_t* top = image_.values.data() + 2 * std::size_t(row) * width + 2 * std::size_t(first);
    // Half the position selects the row of the quad and its remainder the column, and each k moves
    // two pixels right. Position 3 of quad 4 is thus top[width + 9].
    const auto at = [&](int position, unsigned k) { return std::uint32_t(top[(position / 2) * width + position % 2 + 2 * k]); };
    const std::array<int, 4>& p = levels_.position;
    for (unsigned k = 0; k < count; ++k) {
        const std::uint32_t g1 = at(p[1], k);
        const std::uint32_t g2 = at(p[2], k);
        out[k] = normalised(at(p[0], k), g1, g2, at(p[3], k), g1 + g2);
    }
}

}  // namespace host::images
