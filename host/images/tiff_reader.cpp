// Reading RGB TIFF files through libtiff, its messages collected instead of printed.
#include "images/tiff_reader.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <tiffio.h>

#include "images/image_bounds.h"

namespace host::images {

namespace {

// The first error libtiff reports while the file is open.
struct TiffMessages {
    // Empty until an error arrives, which is how collect_error recognises the first one.
    std::string first_error;
};

// libtiff calls this with the TiffMessages registered in open_tiff. Later errors are dropped, and
// a message is cut at 511 characters. Returning 1 tells libtiff that the error is handled, so its
// global handler does not print it as well.
int collect_error(TIFF*, void* user_data, const char* module, const char* format, va_list arguments) {
    auto* messages = static_cast<TiffMessages*>(user_data);
    if (messages->first_error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        messages->first_error = std::string(module == nullptr ? "" : module) + ": " + text;
    }
    return 1;
}

// Returning 1 suppresses the warning in the same way.
int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The open options are needed only during the call and are freed on return, but the handle goes on
// reporting to `messages` by address. Callers must therefore declare `messages` before the handle,
// so that it is destroyed after it.
std::unique_ptr<TIFF, TiffCloser> open_tiff(const std::string& file, TiffMessages& messages) {
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                          TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), collect_error, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignore_warning, nullptr);
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpenExt(file.c_str(), "r", options.get()));
    if (!tiff) {
        throw std::runtime_error(file + ": unreadable TIFF: " + messages.first_error);
    }
    return tiff;
}

// For 16-bit tags only: TIFFGetField writes through the pointer with the tag's own width, so a
// 32-bit tag would overrun `value`. That is why width and height are read separately.
std::uint32_t tag_or(TIFF* tiff, ttag_t tag, std::uint32_t fallback) {
    std::uint16_t value = 0;
    return TIFFGetField(tiff, tag, &value) == 1 ? value : fallback;
}

void check_layout(const std::string& file, TIFF* tiff) {
    // TIFFGetField does not fill in defaults, so they are given here. A missing photometric tag
    // becomes 0, which the RGB test below refuses.
    const std::uint32_t bits = tag_or(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    const std::uint32_t samples = tag_or(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    const std::uint32_t photometric = tag_or(tiff, TIFFTAG_PHOTOMETRIC, 0);
    const std::uint32_t planar = tag_or(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Tiled files must be turned away because read_tiff goes through TIFFReadScanline, which works
    // on strips only.
    if (TIFFIsTiled(tiff) != 0) {
        throw std::runtime_error(file + ": unsupported TIFF layout: tiles (strips are read)");
    }
    // A file without this tag counts as unsigned. The sample format is tested before the bit
    // depth, so a 32-bit float file is reported as floating point and not merely as 32 bits deep.
    switch (tag_or(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT)) {
    case SAMPLEFORMAT_UINT:
        break;
    case SAMPLEFORMAT_IEEEFP:
        throw std::runtime_error(file + ": unsupported TIFF samples: " + std::to_string(bits) +
                                 "-bit floating point" + (bits == 16 ? " (half float)" : "") +
                                 " (unsigned 16-bit integers are read)");
    case SAMPLEFORMAT_INT:
        throw std::runtime_error(file + ": unsupported TIFF samples: signed " + std::to_string(bits) +
                                 "-bit integers (unsigned 16-bit integers are read)");
    default:
        throw std::runtime_error(file + ": unsupported TIFF samples: sample format " +
                                 std::to_string(tag_or(tiff, TIFFTAG_SAMPLEFORMAT, 0)) +
                                 " (unsigned 16-bit integers are read)");
    }
    if (bits != 16) {
        throw std::runtime_error(file + ": unsupported TIFF bit depth " + std::to_string(bits) +
                                 " (16 bits per channel are read)");
    }
    // Interleaved storage is what lets a single scanline deliver a complete row of R, G, B
    // triples.
    if (samples != 3 || photometric != PHOTOMETRIC_RGB || planar != PLANARCONFIG_CONTIG) {
        throw std::runtime_error(file + ": unsupported TIFF layout: " + std::to_string(samples) +
                                 " channels, photometric " + std::to_string(photometric) + ", planar " +
                                 std::to_string(planar) + " (interleaved RGB is read)");
    }
}

// Picks the expansion figure that check_declared_size gets for this file's codec; a compression
// not listed here takes the general one.
std::uint64_t expansion_of(TIFF* tiff) {
    switch (tag_or(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE)) {
    case COMPRESSION_NONE:
        return uncompressed_expansion;
    case COMPRESSION_PACKBITS:
        return packbits_expansion;
    case COMPRESSION_LZW:
        return lzw_expansion;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return deflate_expansion;
    default:
        return other_codec_expansion;
    }
}

}  // namespace

// Opens the file only to look at its tags. A file that cannot be opened gives false and its error
// text is dropped, so a caller learns the reason only from a later read.
bool is_camera_tiff(const std::string& file) {
    TiffMessages messages;
    std::unique_ptr<TIFF, TiffCloser> tiff;
    try {
        tiff = open_tiff(file, messages);
    } catch (const std::runtime_error&) {
        return false;
    }
    // Only the presence of the tags matters. libtiff needs somewhere to store the values, and the
    // pointers it returns remain its own.
    void* dng_version = nullptr;
    char* make = nullptr;
    return TIFFGetField(tiff.get(), TIFFTAG_DNGVERSION, &dng_version) == 1 ||
           TIFFGetField(tiff.get(), TIFFTAG_MAKE, &make) == 1;
}

RawImage read_tiff(const std::string& file) {
    TiffMessages messages;
    const auto tiff = open_tiff(file, messages);
    // Both stay 0 when their tag is missing, and check_image_size then receives that 0.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    check_image_size(file, width, height);
    check_layout(file, tiff.get());
    // 48 is three channels of 16 bits, which holds only after check_layout has passed. The check
    // also has to precede the resize below, so that a header's claim is tested before memory is
    // allocated for it.
    check_declared_size(file, width, height, 48, expansion_of(tiff.get()));
    // TIFFReadScanline fills as many bytes as libtiff computes for a row, so that must equal the 6
    // bytes per pixel reserved here: 24000 for a width of 4000. A longer row would write past its
    // place.
    if (TIFFScanlineSize64(tiff.get()) != tmsize_t(6) * width) {
        throw std::runtime_error(file + ": unsupported TIFF layout: rows of unexpected size");
    }
    RawImage image;
    image.file = file;
    image.layout = Layout::rgb;
    image.width = width;
    image.height = height;
    // Widening the first factor keeps the product out of 32 bits: 40000 x 40000 x 3 is 4.8
    // billion, above the 32-bit limit.
    image.values.resize(std::size_t(3) * width * height);
    for (std::uint32_t row = 0; row < height; ++row) {
        // Rows are read from top to bottom, the order in which compressed strips decode without
        // starting again. Row r begins 3 x width x r values into the buffer.
        if (TIFFReadScanline(tiff.get(), image.values.data() + std::size_t(3) * width * row, row, 0) != 1) {
            throw std::runtime_error(file + ": truncated or corrupt TIFF at row " + std::to_string(row) + ": " +
                                     messages.first_error);
        }
    }
    return image;
}

}  // namespace host::images
