// Reading an image of any supported format, recognised from its content.
#include "images/image_reader.h"

#include <array>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "base/input_file.h"
#include "images/libraw_reader.h"
#include "images/png_reader.h"
#include "images/tiff_reader.h"

namespace host::images {

namespace {

// A file shorter than this is of no format; 12 bytes are read for the signatures that need them.
constexpr std::size_t head_size = 8;
using Head = std::array<char, 12>;

// The caller keeps at + size within the 12 bytes of the head, since memcmp checks no bounds:
// "WEBP" at 8 and "ftypheic" at 4 both end exactly at 12. The size is passed, not measured,
// because the TIFF marks hold a zero byte at which strlen would stop.
bool starts_with(const Head& head, const char* magic, std::size_t size, std::size_t at = 0) {
    return std::memcmp(head.data() + at, magic, size) == 0;
}

// The first bytes of `file`; fewer than head_size leave the rest zero and set `complete` false.
Head head_of(const std::string& file, bool& complete) {
    base::refuse_irregular_input(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error(file + ": cannot be opened");
    }
    Head head{};
    in.read(head.data(), head.size());
    // A file of 8 to 11 bytes makes the read fail but still counts as complete. Its missing tail
    // is zero, so the signatures that reach to byte 12 cannot match it.
    complete = in.gcount() >= std::streamsize(head_size);
    return head;
}

// Gives "" when no signature matches, which recognise_format tests by the first character.
const char* non_linear_name(const Head& head) {
    if (starts_with(head, "\xff\xd8\xff", 3)) {
        return "JPEG";
    }
    if (starts_with(head, "RIFF", 4) && starts_with(head, "WEBP", 4, 8)) {
        return "WebP";
    }
    // The first four bytes are the size of the box and vary, so the match starts at byte 4.
    if (starts_with(head, "ftypheic", 8, 4) || starts_with(head, "ftypheix", 8, 4) || starts_with(head, "ftypmif1", 8, 4)) {
        return "HEIF";
    }
    if (starts_with(head, "GIF8", 4)) {
        return "GIF";
    }
    return "";
}

}  // namespace

std::string non_linear_format_name(const std::string& file) {
    bool complete = false;
    const Head head = head_of(file, complete);
    return complete ? non_linear_name(head) : "";
}

std::string non_linear_reason(const std::string& format_name) {
    return "the values of a " + format_name +
           " image are tone-mapped, so they do not measure the light; give the camera raw file, a DNG, or a linear "
           "16-bit TIFF or PNG";
}

ImageFormat recognise_format(const std::string& file) {
    bool complete = false;
    const Head head = head_of(file, complete);
    if (!complete) {
        return ImageFormat::unknown;
    }
    // Tested before the raw decoder is asked, so these formats are refused whatever the decoder
    // would make of them.
    if (*non_linear_name(head) != '\0') {
        return ImageFormat::non_linear;
    }
    if (starts_with(head, "\x89PNG\r\n\x1a\n", 8)) {
        return ImageFormat::png;
    }
    if (starts_with(head, "II*\0", 4) || starts_with(head, "MM\0*", 4)) {
        return is_camera_tiff(file) ? ImageFormat::raw : ImageFormat::tiff;
    }
    // Only content that no signature above claims gets this far, which spares the others from
    // being opened by the decoder.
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
    case ImageFormat::non_linear:
        // The format's name is not kept by recognise_format, so the head is read a second time for
        // the message.
        throw std::runtime_error(file + ": not read: " + non_linear_reason(non_linear_format_name(file)));
    case ImageFormat::unknown:
        break;
    }
    throw std::runtime_error(file + ": not an image of a supported format (camera raw, DNG, PNG, TIFF)");
}

}  // namespace host::images
