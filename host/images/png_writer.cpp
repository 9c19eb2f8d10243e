// Writing 8-bit sRGB pictures as PNG files, through libpng's simplified interface.
#include "images/png_writer.h"

#include <stdexcept>

#include <png.h>

#include "base/output_file.h"

namespace host::images {

// Encodes in memory with two libpng calls, the first with a null buffer to learn the size, the
// second to fill a string of that size. The bytes are complete before the output file is touched,
// so a failed encoding leaves it as it was. The pixels must be tightly packed, three bytes each,
// since the row stride is passed as 0.
std::string encode_png(const RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error(std::string("cannot encode a PNG: ") + image.message);
    }
    std::string bytes(size, '\0');
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.pixels.data(), 0, nullptr) == 0) {
        throw std::runtime_error(std::string("cannot encode a PNG: ") + image.message);
    }
    // The second call sets size to the bytes really written, so the string is cut to that.
    bytes.resize(size);
    return bytes;
}

void write_png_file(const std::string& file, const RgbPicture& picture) {
    base::write_output_file(file, encode_png(picture));
}

}  // namespace host::images
