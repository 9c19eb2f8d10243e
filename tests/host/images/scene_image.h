// Images of the camera model's scene rendered for the image tests, and their expected statistics.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "run/camera_model.h"
#include "test_image_files.h"

namespace test_images {

// The scene laid on a statistics grid: block (column, row) shows the chart patch there, or a
// natural surface, under `light`; each block is one flat colour.
struct Scene {
    unsigned grid_width = 16;
    unsigned grid_height = 12;
    unsigned sample_width = 64;   // statistics samples: quads of a mosaic, pixels of an RGB image
    unsigned sample_height = 48;
    std::string light = "D65";
    double brightness = 0.8;  // green signal of a white surface, a fraction of the range

    // First sample column or row of a block, as the statistics distribute them.
    static unsigned edge(unsigned block, unsigned samples, unsigned blocks) {
        return unsigned(std::uint64_t(block) * samples / blocks);
    }
    static unsigned block_of(unsigned sample, unsigned samples, unsigned blocks) {
        unsigned block = 0;
        while (block + 1 < blocks && edge(block + 1, samples, blocks) <= sample) {
            ++block;
        }
        return block;
    }

    const host::Rgb& reflectance(unsigned column, unsigned row) const {
        if (const auto patch = host::chart_patch_at(column, row, grid_width, grid_height)) {
            return host::chart_patches()[*patch].reflectance;
        }
        const auto& surfaces = host::natural_surfaces();
        return surfaces[(column * 7 + row * 3) % surfaces.size()].reflectance;
    }

    // The normalised signal of block (column, row).
    host::Rgb signal(unsigned column, unsigned row) const {
        const host::Rgb& surface = reflectance(column, row);
        const host::Rgb& raw = host::find_light_source(light).raw;
        return {brightness * surface.r * raw.r, brightness * surface.g * raw.g, brightness * surface.b * raw.b};
    }

    host::Rgb sample_signal(unsigned x, unsigned y) const {
        return signal(block_of(x, sample_width, grid_width), block_of(y, sample_height, grid_height));
    }

    // The block_stat values of block (column, row) before rounding: intensity, r, b, of the
    // block's signal as `as_stored` turns it into the normalised levels the file holds.
    template <typename Stored>
    std::array<double, 3> exact_values(unsigned column, unsigned row, Stored as_stored) const {
        const host::Rgb s = as_stored(signal(column, row));
        const host::Chromaticity c = host::chromaticity(s);
        return {2047.0 * std::max({s.r, s.g, s.b}), 512.0 * c.r, 512.0 * c.b};
    }

    std::uint32_t sample_count(unsigned column, unsigned row) const {
        return (edge(column + 1, sample_width, grid_width) - edge(column, sample_width, grid_width)) *
               (edge(row + 1, sample_height, grid_height) - edge(row, sample_height, grid_height));
    }
};

inline std::uint16_t raw_value(double signal, float black, double white) {
    return std::uint16_t(std::clamp(std::lround(black + signal * (white - black)), 0l, 65535l));
}

inline double channel(const host::Rgb& rgb, char name) { return name == 'R' ? rgb.r : name == 'G' ? rgb.g : rgb.b; }

// The normalised level a raw value stores of `signal`.
inline double stored_level(double signal, float black, double white) {
    return (raw_value(signal, black, white) - double(black)) / (white - black);
}

// A signal as a mosaic with `dng`'s pattern and levels stores it, G the mean of the two greens.
inline host::Rgb stored_in_mosaic(const host::Rgb& signal, const Dng& dng) {
    host::Rgb stored{0.0, 0.0, 0.0};
    for (std::size_t position = 0; position < 4; ++position) {
        const char name = dng.cfa[position];
        const double level = stored_level(channel(signal, name), dng.black[position], dng.white);
        (name == 'R' ? stored.r : name == 'B' ? stored.b : stored.g) += name == 'G' ? level / 2 : level;
    }
    return stored;
}

// A signal as linear 16-bit RGB stores it.
inline host::Rgb stored_in_rgb16(const host::Rgb& signal) {
    return {stored_level(signal.r, 0.0f, 65535.0), stored_level(signal.g, 0.0f, 65535.0),
            stored_level(signal.b, 0.0f, 65535.0)};
}

// The scene as a mosaic of pattern `dng.cfa` with `dng`'s levels; `extra_column` and
// `extra_row` add an odd last column or row that no sample covers.
inline void render_mosaic(const Scene& scene, Dng& dng, bool extra_column = false, bool extra_row = false) {
    dng.width = 2 * scene.sample_width + (extra_column ? 1 : 0);
    dng.height = 2 * scene.sample_height + (extra_row ? 1 : 0);
    dng.values.assign(std::size_t(dng.width) * dng.height, 0);
    for (unsigned y = 0; y < dng.height; ++y) {
        for (unsigned x = 0; x < dng.width; ++x) {
            const unsigned position = (y % 2) * 2 + x % 2;
            const host::Rgb s = scene.sample_signal(std::min(x / 2, scene.sample_width - 1),
                                                    std::min(y / 2, scene.sample_height - 1));
            dng.values[std::size_t(y) * dng.width + x] =
                raw_value(channel(s, dng.cfa[position]), dng.black[position], dng.white);
        }
    }
}

// The scene as RGB pixels, linear 16-bit with black 0 and white 65535.
inline std::vector<std::uint16_t> render_rgb(const Scene& scene) {
    std::vector<std::uint16_t> rgb;
    for (unsigned y = 0; y < scene.sample_height; ++y) {
        for (unsigned x = 0; x < scene.sample_width; ++x) {
            const host::Rgb s = scene.sample_signal(x, y);
            for (const char c : {'R', 'G', 'B'}) {
                rgb.push_back(raw_value(channel(s, c), 0.0f, 65535.0));
            }
        }
    }
    return rgb;
}

}  // namespace test_images
