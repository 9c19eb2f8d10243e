// Reading PNG files through libpng's simplified interface, which reports errors without longjmp.
#include "images/png_reader.h"

#include <array>
#include <cmath>
#include <memory>

#include <png.h>

#include "images/image_bounds.h"
#include "images/image_error.h"
#include "run/srgb_curve.h"

namespace host::images {

namespace {

// Decodes a PNG in two libpng steps: the header comes first, so layout and size are checked before
// a pixel buffer is allocated, then the pixels are read in the requested format. Sixteen-bit files
// go straight into the result, while 8-bit ones pass through a table that brings them to the same
// 16-bit linear scale. The wrapper frees libpng's state on every way out, a thrown exception
// included, and cannot be copied because two copies would free the same state.
struct PngImage {
    png_image image{};
    PngImage() { image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
};

void check_layout(const std::string& file, png_uint_32 format) {
    // The palette test comes first because a palette format can also carry the colour or alpha
    // flag, which then describe the palette's entries; tested later, such a file could be reported
    // as an alpha image.
    if ((format & PNG_FORMAT_FLAG_COLORMAP) != 0) {
        refuse_image(file, "unsupported PNG layout: a palette image (RGB of 8 or 16 bits is read)");
    }
    if ((format & PNG_FORMAT_FLAG_COLOR) == 0) {
        refuse_image(file, "unsupported PNG layout: a grey image (RGB of 8 or 16 bits is read)");
    }
    if ((format & PNG_FORMAT_FLAG_ALPHA) != 0) {
        refuse_image(file, "unsupported PNG layout: an image with alpha (RGB of 8 or 16 bits is read)");
    }
}

// 8-bit sRGB values to 16-bit linear ones.
void linearise(const std::vector<std::uint8_t>& encoded, std::vector<std::uint16_t>& linear) {
    // There are only 256 possible inputs, so the curve is evaluated once for each and not once for
    // each value of the image.
    std::array<std::uint16_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        table[std::size_t(v)] = std::uint16_t(std::lround(65535.0 * srgb_decode(v / 255.0)));
    }
    linear.resize(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        linear[i] = table[encoded[i]];
    }
}

}  // namespace

RawImage read_png(const std::string& file) {
    PngImage png;
    if (png_image_begin_read_from_file(&png.image, file.c_str()) == 0) {
        refuse_image(file, std::string("unreadable PNG: ") + png.image.message);
    }
    check_layout(file, png.image.format);
    check_image_size(file, png.image.width, png.image.height);
    // After the header is read, the linear flag marks a file of 16 bits per channel. It has to be
    // saved here, because the format field is overwritten below with the layout wanted from
    // libpng.
    const bool sixteen_bits = (png.image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    check_declared_size(file, png.image.width, png.image.height, sixteen_bits ? 48 : 24, deflate_expansion);
    RawImage image;
    image.file = file;
    image.layout = Layout::rgb;
    image.width = png.image.width;
    image.height = png.image.height;
    const std::size_t count = std::size_t(3) * image.width * image.height;
    if (sixteen_bits) {
        // The format set before png_image_finish_read selects what libpng delivers. The row stride
        // of 0 means rows without padding, which is what a buffer of 3 * width * height values
        // holds.
        png.image.format = PNG_FORMAT_LINEAR_RGB;
        image.values.resize(count);
        if (png_image_finish_read(&png.image, nullptr, image.values.data(), 0, nullptr) == 0) {
            refuse_image(file, std::string("truncated or corrupt PNG: ") + png.image.message);
        }
        return image;
    }
    png.image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> encoded(count);
    if (png_image_finish_read(&png.image, nullptr, encoded.data(), 0, nullptr) == 0) {
        refuse_image(file, std::string("truncated or corrupt PNG: ") + png.image.message);
    }
    linearise(encoded, image.values);
    return image;
}

}  // namespace host::images
