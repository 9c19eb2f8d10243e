// The true white of an image from a grey card in it.
#include "images/grey_card.h"

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "images/option_values.h"
#include "images/sample_reader.h"

namespace host::images {

namespace {

// The rectangle in pixels, refused when it is empty or reaches outside the image.
GreyRectangle in_pixels(const RawImage& image, const GreyRectangle& rectangle) {
    GreyRectangle pixels = rectangle;
    // Fractions become pixels first, so one bounds test serves both forms: 0.25,0.5,0.1,0.2 of a
    // 4000 x 3000 image is 1000,1500,400,600.
    if (rectangle.fractions) {
        pixels = {rectangle.x * image.width, rectangle.y * image.height, rectangle.width * image.width,
                  rectangle.height * image.height, false};
    }
    // Stated as what must hold, so a NaN in any of the numbers fails a comparison and is refused
    // too. The rectangle may touch the image's far edges, since x + width is an exclusive end.
    const bool inside = pixels.x >= 0.0 && pixels.y >= 0.0 && pixels.width > 0.0 && pixels.height > 0.0 &&
                        pixels.x + pixels.width <= image.width && pixels.y + pixels.height <= image.height;
    if (!inside) {
        std::ostringstream text;
        text << image.file << ": the grey rectangle " << pixels.x << "," << pixels.y << "," << pixels.width << ","
             << pixels.height << " (pixels) is empty or reaches outside the image of " << image.width << " x "
             << image.height << " pixels";
        throw std::runtime_error(text.str());
    }
    return pixels;
}

}  // namespace

// One decimal point anywhere in the text makes all four numbers fractions: "0,0,1,1" is a single
// pixel, "0,0,1.0,1" the whole image.
GreyRectangle parse_grey_rectangle(const std::string& text) {
    const std::vector<double> numbers = parse_numbers("--grey", text, 4);
    return {numbers[0], numbers[1], numbers[2], numbers[3], text.find('.') != std::string::npos};
}

std::array<double, 3> grey_card_white(const RawImage& image, const GreyRectangle& rectangle,
                                      const StatisticsOptions& options) {
    const GreyRectangle pixels = in_pixels(image, rectangle);
    const double pixels_per_sample = image.layout == Layout::bayer ? 2.0 : 1.0;
    // Starts round up and ends round down, so a sample cut by the border is left out. In a mosaic,
    // x = 3 and width = 6 give samples from ceil(1.5) = 2 up to but not including floor(4.5) = 4,
    // which are pixels 4 to 7.
    const auto first_x = unsigned(std::ceil(pixels.x / pixels_per_sample));
    const auto end_x = unsigned(std::floor((pixels.x + pixels.width) / pixels_per_sample));
    const auto first_y = unsigned(std::ceil(pixels.y / pixels_per_sample));
    const auto end_y = unsigned(std::floor((pixels.y + pixels.height) / pixels_per_sample));
    const SampleReader reader(image, options.saturation);
    std::array<double, 3> sums{};
    std::uint64_t count = 0;
    // A rectangle narrower than a sample can end before it starts, and the unsigned difference
    // would then wrap to a huge size. An empty row skips the loop, and the count of 0 is refused
    // below.
    std::vector<Sample> row(end_x > first_x ? end_x - first_x : 0);
    for (unsigned y = first_y; y < end_y && !row.empty(); ++y) {
        reader.read(y, first_x, unsigned(row.size()), row.data());
        for (const Sample& s : row) {
            if (!s.saturated) {
                sums[0] += s.r;
                sums[1] += s.g;
                sums[2] += s.b;
                ++count;
            }
        }
    }
    if (count < min_grey_samples || !(sums[1] > 0.0)) {
        throw std::runtime_error(image.file + ": the grey rectangle holds " + std::to_string(count) +
                                 " unsaturated samples; at least " + std::to_string(min_grey_samples) +
                                 " with a green above black are needed");
    }
    // The count cancels out, so the ratios of the sums are those of the means.
    std::array<double, 3> white{sums[0] / sums[1], 1.0, sums[2] / sums[1]};
    if (options.shading != nullptr) {
        const auto gains = options.shading->gains_at((pixels.x + pixels.width / 2) / image.width,
                                                     (pixels.y + pixels.height / 2) / image.height);
        // Dividing by the green gain keeps green at 1: gains of 1.5, 1.2 and 1.8 turn an R/G of
        // 0.8 into 0.8 x 1.5 / 1.2 = 1.0.
        white = {white[0] * gains[0] / gains[1], 1.0, white[2] * gains[2] / gains[1]};
    }
    return white;
}

}  // namespace host::images
