// Statistics samples of an image: black subtracted, normalised by the white level.
#include "images/sample_reader.h"

#include <algorithm>

namespace host::images {

SampleReader::SampleReader(const RawImage& image, float saturation) : image_(image), saturation_(saturation) {
    for (std::size_t i = 0; i < 4; ++i) {
        scale_[i] = 1.0f / (image.white - image.black[i]);
    }
    if (image.layout == Layout::bayer) {
        std::array<int, 4> positions{};
        int greens = 0;
        for (int position = 0; position < 4; ++position) {
            const int channel = image.cfa[std::size_t(position)];
            if (channel == green) {
                positions[std::size_t(1 + std::min(greens++, 1))] = position;
            } else {
                positions[std::size_t(channel == red ? 0 : 3)] = position;
            }
        }
        red_ = positions[0];
        green1_ = positions[1];
        green2_ = positions[2];
        blue_ = positions[3];
    }
}

void SampleReader::read(unsigned row, unsigned first, unsigned count, Sample* out) const {
    if (image_.layout == Layout::bayer) {
        read_quads(row, first, count, out);
    } else {
        read_pixels(row, first, count, out);
    }
}

void SampleReader::read_quads(unsigned row, unsigned first, unsigned count, Sample* out) const {
    const std::size_t width = image_.width;
    const std::uint16_t* top = image_.values.data() + 2 * std::size_t(row) * width + 2 * std::size_t(first);
    const std::uint16_t* quad[4] = {top, top + 1, top + width, top + width + 1};
    const auto level = [&](int position, unsigned k) {
        return (float(quad[position][2 * k]) - image_.black[std::size_t(position)]) * scale_[std::size_t(position)];
    };
    for (unsigned k = 0; k < count; ++k) {
        const float r = level(red_, k);
        const float g1 = level(green1_, k);
        const float g2 = level(green2_, k);
        const float b = level(blue_, k);
        const float brightest = std::max(std::max(r, b), std::max(g1, g2));
        out[k] = {r, 0.5f * (g1 + g2), b, brightest >= saturation_};
    }
}

void SampleReader::read_pixels(unsigned row, unsigned first, unsigned count, Sample* out) const {
    const std::uint16_t* pixel = image_.values.data() + 3 * (std::size_t(row) * image_.width + first);
    for (unsigned k = 0; k < count; ++k, pixel += 3) {
        const float r = (float(pixel[0]) - image_.black[0]) * scale_[0];
        const float g = (float(pixel[1]) - image_.black[1]) * scale_[1];
        const float b = (float(pixel[2]) - image_.black[2]) * scale_[2];
        out[k] = {r, g, b, std::max(std::max(r, g), b) >= saturation_};
    }
}

}  // namespace host::images
