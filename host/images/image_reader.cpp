// Reading an image of any supported format, recognised from its content.
#include "images/image_reader.h"

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "images/libraw_reader.h"
#include "images/png_reader.h"
#include "images/tiff_reader.h"

namespace host::images {

namespace {

constexpr std::size_t head_size = 8;

bool starts_with(const std::array<char, head_size>& head, const char* magic, std::size_t size) {
    return std::memcmp(head.data(), magic, size) == 0;
}

}  // namespace

ImageFormat recognise_format(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error(file + ": cannot be opened");
    }
    std::array<char, head_size> head{};
    in.read(head.data(), head.size());
    if (in.gcount() < std::streamsize(head.size())) {
        return ImageFormat::unknown;
    }
    if (starts_with(head, "\x89PNG\r\n\x1a\n", 8)) {
        return ImageFormat::png;
    }
    if (starts_with(head, "II*\0", 4) || starts_with(head, "MM\0*", 4)) {
        return is_camera_tiff(file) ? ImageFormat::raw : ImageFormat::tiff;
    }
    return is_raw_file(file) ? ImageFormat::raw : ImageFormat::unknown;
}

RawImage read_image(const std::string& file) {
    switch (recognise_format(file)) {
    case ImageFormat::png:
        return read_png(file);
    case ImageFormat::tiff:
        return read_tiff(file);
    case ImageFormat::raw:
        return read_raw(file);
    case ImageFormat::unknown:
        break;
    }
    throw std::runtime_error(file + ": not an image of a supported format (camera raw, DNG, PNG, TIFF)");
}

}  // namespace host::images
