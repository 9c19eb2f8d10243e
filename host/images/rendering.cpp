// White-balanced 8-bit sRGB pictures of an image: demosaicing, gains, colour matrix, sRGB curve.
#include "images/rendering.h"

#include <algorithm>
#include <cmath>

#include "images/bitmap_font.h"
#include "images/sample_reader.h"
#include "run/srgb_curve.h"

namespace host::images {

namespace {

// Turns raw samples into 8-bit pictures and composes them. A mosaic at full size is normalised and
// demosaiced pixel by pixel, while RGB images and all thumbnails go through SampleReader and are
// averaged over squares. Both routes hand linear camera colours to an Encoder, which applies the
// gains, the matrix, the clipping and the sRGB table in that order. Titles and rows of panels are
// then made from finished pictures by copying their bytes.
constexpr std::size_t encode_steps = 65536;
constexpr std::uint8_t gap_grey = 128;

// 8-bit sRGB code of each linear level k / (encode_steps - 1).
const std::vector<std::uint8_t>& encoding_table() {
    // The table is built on the first call and shared by later ones. Initialisation of a local
    // static is thread-safe, so the first calls may come from several threads.
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> codes(encode_steps);
        for (std::size_t k = 0; k < encode_steps; ++k) {
            // Dividing by encode_steps - 1 makes the last entry exactly level 1. The lookup in
            // encode must scale by the same number.
            codes[k] = std::uint8_t(std::lround(255.0 * srgb_encode(double(k) / (encode_steps - 1))));
        }
        return codes;
    }();
    return table;
}

// Turns white-balanced linear camera colours into sRGB pixels.
class Encoder {
public:
    // The table is held by reference, which is sound because it is static, while the matrix is
    // copied and does not depend on the image's lifetime.
    Encoder(const RawImage& image, const std::array<double, 3>& gains)
        : table_(encoding_table()), matrix_(image.camera_to_srgb) {
        for (std::size_t c = 0; c < 3; ++c) {
            gains_[c] = float(gains[c]);
        }
    }

    void encode(float r, float g, float b, std::uint8_t* out) const {
        std::array<float, 3> colour{r * gains_[0], g * gains_[1], b * gains_[2]};
        if (matrix_) {
            const std::array<float, 9>& m = *matrix_;
            // The right side is computed in full from the old colour before it is assigned, so no
            // row of the matrix sees a channel that is already converted.
            colour = {m[0] * colour[0] + m[1] * colour[1] + m[2] * colour[2],
                      m[3] * colour[0] + m[4] * colour[1] + m[5] * colour[2],
                      m[6] * colour[0] + m[7] * colour[1] + m[8] * colour[2]};
        }
        for (std::size_t c = 0; c < 3; ++c) {
            // Gains above 1 and the matrix can push a channel outside [0, 1], and without the
            // clamp the index would leave the table. Level 0.5 gives 32767.5, rounded to entry
            // 32768.
            const float level = std::clamp(colour[c], 0.0f, 1.0f);
            out[c] = table_[std::size_t(std::lround(level * float(encode_steps - 1)))];
        }
    }

private:
    const std::vector<std::uint8_t>& table_;
    std::optional<std::array<float, 9>> matrix_;
    std::array<float, 3> gains_{};
};

// The mosaic's values black-subtracted and normalised, one a pixel.
std::vector<float> normalised_mosaic(const RawImage& image) {
    std::vector<float> levels(image.values.size());
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            const std::size_t position = (y % 2) * 2 + x % 2;
            const std::size_t k = std::size_t(y) * image.width + x;
            // With black 1000 and white 5000, a raw 3000 becomes 0.5. Values below black stay
            // negative here and are clipped only in encode, so the means of neighbours are not
            // biased upwards in the shadows.
            levels[k] = (float(image.values[k]) - image.black[position]) / (image.white - image.black[position]);
        }
    }
    return levels;
}

// Each channel at (x, y): the pixel's own value, or the mean of that channel's pixels among its
// eight neighbours (for any 2 x 2 pattern these are the bilinear neighbours).
std::array<float, 3> demosaiced(const RawImage& image, const std::vector<float>& levels, unsigned x, unsigned y) {
    std::array<float, 3> sums{};
    std::array<int, 3> counts{};
    // The window is cut at the image's borders: a corner pixel of a larger image sees 2 x 2
    // pixels, one on an edge six.
    const unsigned top = y == 0 ? 0 : y - 1;
    const unsigned left = x == 0 ? 0 : x - 1;
    const unsigned bottom = std::min(y + 1, image.height - 1);
    const unsigned right = std::min(x + 1, image.width - 1);
    for (unsigned v = top; v <= bottom; ++v) {
        for (unsigned u = left; u <= right; ++u) {
            const int channel = image.cfa[(v % 2) * 2 + u % 2];
            sums[std::size_t(channel)] += levels[std::size_t(v) * image.width + u];
            ++counts[std::size_t(channel)];
        }
    }
    const int own = image.cfa[(y % 2) * 2 + x % 2];
    std::array<float, 3> colour{};
    for (std::size_t c = 0; c < 3; ++c) {
        // The pixel's own channel keeps its measured value, although the window also summed its
        // neighbours of that channel. A channel can be absent from the window, as blue is in a
        // red-green-green-blue mosaic one pixel wide; it becomes 0 and avoids a division by zero.
        colour[c] = int(c) == own ? levels[std::size_t(y) * image.width + x]
                                  : counts[c] == 0 ? 0.0f : sums[c] / float(counts[c]);
    }
    return colour;
}

// All levels are normalised beforehand because each is read again for the neighbouring pixels. The
// output is sized from the values, so the mosaic must hold exactly one per pixel.
RgbPicture demosaiced_picture(const RawImage& image, const Encoder& encoder) {
    const std::vector<float> levels = normalised_mosaic(image);
    RgbPicture picture{image.width, image.height, std::vector<std::uint8_t>(std::size_t(3) * image.values.size())};
    for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
            const std::array<float, 3> colour = demosaiced(image, levels, x, y);
            encoder.encode(colour[0], colour[1], colour[2], &picture.pixels[3 * (std::size_t(y) * image.width + x)]);
        }
    }
    return picture;
}

// Samples averaged over squares of `factor` x `factor`.
RgbPicture sample_picture(const RawImage& image, const Encoder& encoder, unsigned factor) {
    // The division drops leftover samples at the right and bottom: 1000 samples at factor 3 give
    // 333 pixels made from 999. A side shorter than the factor still gives one pixel, averaged
    // over the samples there are.
    const unsigned width = std::max(1u, image.sample_width() / factor);
    const unsigned height = std::max(1u, image.sample_height() / factor);
    const unsigned used_width = std::min(image.sample_width(), width * factor);
    // Only the three colours of each sample are used below, not its saturation flag, so the
    // saturation level passed here does not affect the picture.
    const SampleReader reader(image, 2.0);
    RgbPicture picture{width, height, std::vector<std::uint8_t>(std::size_t(3) * width * height)};
    std::vector<Sample> row(used_width);
    std::vector<std::array<float, 3>> sums(width);
    for (unsigned y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), std::array<float, 3>{});
        const unsigned rows = std::min(factor, image.sample_height() - y * factor);
        for (unsigned v = 0; v < rows; ++v) {
            reader.read(y * factor + v, 0, used_width, row.data());
            for (unsigned u = 0; u < used_width; ++u) {
                std::array<float, 3>& sum = sums[std::min(u / factor, width - 1)];
                sum[0] += row[u].r;
                sum[1] += row[u].g;
                sum[2] += row[u].b;
            }
        }
        // This is the number of samples really summed for each pixel. It falls below factor *
        // factor only when the image is shorter or narrower than one square.
        const float n = float(rows) * float(std::min(factor, used_width));
        for (unsigned x = 0; x < width; ++x) {
            encoder.encode(sums[x][0] / n, sums[x][1] / n, sums[x][2] / n,
                           &picture.pixels[3 * (std::size_t(y) * width + x)]);
        }
    }
    return picture;
}

}  // namespace

std::array<double, 3> gains_for_white(const std::array<double, 3>& white) {
    // A smallest gain of 1 means no channel is darkened, so a pixel at full level in all three
    // stays at or above 1 before the matrix. The white {0.5, 1, 1.25} has reciprocals 2, 1 and
    // 0.8, which give the gains 2.5, 1.25 and 1.
    const double smallest = std::min({1.0 / white[0], 1.0 / white[1], 1.0 / white[2]});
    return {1.0 / white[0] / smallest, 1.0 / white[1] / smallest, 1.0 / white[2] / smallest};
}

// An RGB image needs no demosaicing, so factor 1 passes its pixels on one by one without
// averaging.
RgbPicture render_picture(const RawImage& image, const std::array<double, 3>& gains) {
    const Encoder encoder(image, gains);
    return image.layout == Layout::bayer ? demosaiced_picture(image, encoder) : sample_picture(image, encoder, 1);
}

RgbPicture render_thumbnail(const RawImage& image, const std::array<double, 3>& gains, unsigned max_side) {
    const unsigned longest = std::max(image.sample_width(), image.sample_height());
    // The division rounds up to keep the bound: 4000 samples with max_side 512 give factor 8 and
    // 500 pixels, where rounding down to 7 would give 571.
    const unsigned factor = std::max(1u, (longest + max_side - 1) / std::max(1u, max_side));
    return sample_picture(image, Encoder(image, gains), factor);
}

RgbPicture with_title(const RgbPicture& picture, const std::string& title) {
    const unsigned scale = picture.width >= 200 ? 2 : 1;
    const unsigned padding = 3 * scale;
    std::string shown = title;
    // Characters are dropped from the end until the title fits; the test for an empty string ends
    // the loop on a picture narrower than one character.
    while (!shown.empty() && text_width(shown, scale) > picture.width) {
        shown.pop_back();
    }
    RgbPicture titled;
    titled.width = picture.width;
    titled.height = picture.height + glyph_height * scale + 2 * padding;
    // The band and the picture have the same width and rows lie one after another, so the picture
    // can be appended whole below the white bytes.
    titled.pixels.assign(std::size_t(3) * titled.width * (titled.height - picture.height), 255);
    titled.pixels.insert(titled.pixels.end(), picture.pixels.begin(), picture.pixels.end());
    draw_text(titled, (static_cast<long>(picture.width) - static_cast<long>(text_width(shown, scale))) / 2, padding,
              shown, scale, {30, 30, 30});
    return titled;
}

RgbPicture side_by_side(const std::vector<RgbPicture>& pictures, unsigned gap) {
    RgbPicture joined;
    for (const RgbPicture& picture : pictures) {
        // A width still at 0 marks the first picture, so gaps fall only between pictures: widths
        // 100 and 50 with gap 8 give 158.
        joined.width += picture.width + (joined.width == 0 ? 0 : gap);
        joined.height = std::max(joined.height, picture.height);
    }
    joined.pixels.assign(std::size_t(3) * joined.width * joined.height, gap_grey);
    unsigned left = 0;
    for (const RgbPicture& picture : pictures) {
        for (unsigned y = 0; y < picture.height; ++y) {
            // Only the picture's own rows are copied, so the space below a shorter one keeps the
            // grey fill, as the gaps do.
            std::copy_n(&picture.pixels[3 * std::size_t(y) * picture.width], 3 * std::size_t(picture.width),
                        &joined.pixels[3 * (std::size_t(y) * joined.width + left)]);
        }
        left += picture.width + gap;
    }
    return joined;
}

}  // namespace host::images
