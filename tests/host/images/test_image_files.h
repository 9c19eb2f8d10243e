// Image files the image tests write for themselves: DNGs through libtiff, PNGs through libpng.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>
#include <tiffio.h>

namespace test_images {

// A mosaic and the DNG tags that describe it.
struct Dng {
    // Both sizes are in pixels, and `values` must hold width * height samples before write_dng is
    // called.
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint16_t> values;           // one a pixel, row-major
    std::string cfa = "RGGB";                    // the channels of the 2 x 2 quad, row by row
    std::array<float, 4> black{0, 0, 0, 0};      // per quad position
    std::uint32_t white = 65535;
    std::optional<std::array<float, 9>> colour_matrix;  // XYZ to camera
    std::optional<std::array<float, 3>> as_shot_neutral;
};

// Writes `dng` as an uncompressed 16-bit mosaic, replacing any file at `path`. `cfa` needs at
// least four letters and `values` a full picture, since both are read without a check of their
// length. Throws if the file cannot be opened.
inline void write_dng(const std::string& path, const Dng& dng) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    const std::uint8_t version[4] = {1, 4, 0, 0};
    const std::uint16_t repeat[2] = {2, 2};
    std::uint8_t pattern[4];
    for (int i = 0; i < 4; ++i) {
        // The tag wants colour codes, 0 for red, 1 for green and 2 for blue, so "RGGB" becomes 0,
        // 1, 1, 2. A letter other than R or G counts as blue.
        pattern[i] = std::uint8_t(dng.cfa[std::size_t(i)] == 'R' ? 0 : dng.cfa[std::size_t(i)] == 'G' ? 1 : 2);
    }
    // The tags that lay out the image must be set before the first scanline is written, because
    // libtiff refuses to change them afterwards.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, dng.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, dng.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CFA);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole picture is one strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, dng.height);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Lumenta");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test camera");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Lumenta Test camera");
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    // TIFFSetField is variadic, so the compiler does not check these arguments. Tags of variable
    // length take a count before the pointer, while the version and the repeat sizes above have a
    // fixed length and take the pointer alone.
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    TIFFSetField(tiff, TIFFTAG_BLACKLEVELREPEATDIM, repeat);
    TIFFSetField(tiff, TIFFTAG_BLACKLEVEL, 4, dng.black.data());
    TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &dng.white);
    // Without a matrix both tags are left out: the illuminant only says which light the matrix
    // belongs to.
    if (dng.colour_matrix) {
        TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, dng.colour_matrix->data());
        TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    }
    if (dng.as_shot_neutral) {
        TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, dng.as_shot_neutral->data());
    }
    // TIFFWriteScanline takes a pointer to non-const data, so each row goes through this buffer
    // and the caller's const samples stay untouched.
    std::vector<std::uint16_t> row(dng.width);
    for (unsigned y = 0; y < dng.height; ++y) {
        // The cast comes before the multiplication so that the offset is worked out in the wider
        // type. In a picture 4 wide, row 2 copies samples 8 to 11.
        std::copy(dng.values.begin() + std::ptrdiff_t(y) * dng.width,
                  dng.values.begin() + std::ptrdiff_t(y + 1) * dng.width, row.begin());
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    // Closing writes out what is still buffered and the tag directory; until then the file is not
    // a complete TIFF.
    TIFFClose(tiff);
}

// A TIFF opened for writing with the tags of interleaved RGB of 16-bit samples of `sample_format`.
inline TIFF* open_rgb16_tiff(const std::string& path, unsigned width, unsigned height, unsigned rows_per_strip,
                             std::uint16_t sample_format = SAMPLEFORMAT_UINT) {
    // The caller owns the returned handle: it can still set further tags, then must write the rows
    // and call TIFFClose.
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sample_format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
    return tiff;
}

// An RGB TIFF of 16 bits per channel, three values a pixel.
inline void write_tiff16(const std::string& path, unsigned width, unsigned height,
                         const std::vector<std::uint16_t>& rgb) {
    // Sixteen rows a strip, so a taller picture has several: 40 rows give strips of 16, 16 and 8.
    TIFF* tiff = open_rgb16_tiff(path, width, height, 16);
    std::vector<std::uint16_t> row(std::size_t(3) * width);
    for (unsigned y = 0; y < height; ++y) {
        // `rgb` must hold 3 * width * height values. In a picture 4 wide, row 1 copies values 12
        // to 23.
        std::copy(rgb.begin() + std::ptrdiff_t(y) * 3 * width, rgb.begin() + std::ptrdiff_t(y + 1) * 3 * width,
                  row.begin());
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
}

// A PNG of three channels of `bits` (8 or 16) a pixel; 16-bit values are written as they are.
inline void write_png(const std::string& path, unsigned width, unsigned height, int bits,
                      const std::vector<std::uint16_t>& rgb) {
    // libpng's simplified interface needs the structure zeroed and its version set before use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    // The two formats differ in more than depth: libpng takes 16-bit samples as linear light and
    // 8-bit ones as sRGB. A `bits` other than 16 gives an 8-bit file.
    image.format = bits == 16 ? PNG_FORMAT_LINEAR_RGB : PNG_FORMAT_RGB;
    bool written = false;
    if (bits == 16) {
        // The first 0 keeps the samples at 16 bits instead of converting them to 8; the second,
        // the row stride, means rows packed without gaps.
        written = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
    } else {
        // Each value is cut to its low byte, so it must be 0 to 255: 300 would be written as 44.
        const std::vector<std::uint8_t> bytes(rgb.begin(), rgb.end());
        written = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
    }
    if (!written) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace test_images
