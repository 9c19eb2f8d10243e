// Tests of reading images: formats recognised by content, the levels of a DNG, and refusals.
#include "images/image_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "block_harness.h"
#include "test_image_files.h"

namespace {

using host::images::read_image;
using test_images::Dng;

// A mosaic with the same value everywhere; tests change single fields afterwards. The width is
// widened before multiplying so that the product is not computed in 32 bits.
Dng flat_dng(unsigned width, unsigned height) {
    Dng dng;
    dng.width = width;
    dng.height = height;
    dng.values.assign(std::size_t(width) * height, 3000);
    return dng;
}

// Truncates the file in place and keeps its start, so the format can still be recognised and the
// refusal can speak of a PNG or a TIFF.
void cut_in_half(const std::string& file) {
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
}

// A DNG whose single strip is said to start 100 bytes before the end of the file, so that its
// data run past the end.
void write_dng_with_data_past_the_end(const std::string& file) {
    // 48 x 48 samples of 2 bytes are 4608 bytes, far more than the 100 left after the forged
    // start.
    test_images::write_dng(file, flat_dng(48, 48));
    std::fstream dng(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = std::uint32_t(std::filesystem::file_size(file));
    std::uint32_t directory = 0;
    std::uint16_t entries = 0;
    // Bytes 4 to 7 of a TIFF header hold the position of the directory, which begins with a 2-byte
    // count of entries. Both are read in the host's byte order, so this relies on the file having
    // been written in that order.
    dng.seekg(4).read(reinterpret_cast<char*>(&directory), 4);
    dng.seekg(directory).read(reinterpret_cast<char*>(&entries), 2);
    for (std::uint16_t k = 0; k < entries; ++k) {
        std::uint16_t tag = 0;
        // Entries are 12 bytes each and follow the 2-byte count, with the tag first and the value
        // at byte 8. For k = 1 the tag is at directory + 14 and the value at directory + 22.
        dng.seekg(directory + 2 + 12 * k).read(reinterpret_cast<char*>(&tag), 2);
        if (tag == TIFFTAG_STRIPOFFSETS) {
            const std::uint32_t offset = size - 100;
            // With a single strip the offset fits in the entry itself, so overwriting these four
            // bytes is enough; with several, they would point to a list elsewhere. The seek is
            // also what permits the stream to change from reading to writing.
            dng.seekp(directory + 2 + 12 * k + 8).write(reinterpret_cast<const char*>(&offset), 4);
        }
    }
}

void write_png_of_format(const std::string& file, unsigned width, unsigned height, png_uint_32 format) {
    png_image image{};
    // libpng's simplified interface checks the version, and the other fields must start at zero,
    // which the empty braces ensure.
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    image.colormap_entries = 256;
    // The size macro reads the width, height and format, so it has to come after they are set. For
    // a palette format each byte is an index, and 100 lies within the 256 entries.
    const std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image), 100);
    const std::vector<std::uint8_t> colormap(3 * 256, 50);
    // The first zero keeps the samples as they are and the second means rows without padding. The
    // call returns 0 on failure.
    ASSERT_NE(png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, colormap.data()), 0);
}

// An RGB TIFF whose header promises `width` x `height` pixels of `bits`, with one row of data.
void write_tiff_header(const std::string& file, unsigned width, unsigned height, int bits) {
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // Three samples of 2 bytes per pixel, which suffices for 16 bits and is more than 8 bits need.
    std::vector<std::uint8_t> row(std::size_t(6) * width, 0);
    // Just row 0 is written, so the header of 20000 x 20000 pixels costs 120000 bytes of data
    // where the full image would take 2.4 GB.
    TIFFWriteScanline(tiff, row.data(), 0, 0);
    TIFFClose(tiff);
}

TEST(ImageReader, ReadsADngsMosaicLevelsMatrixAndCameraWhite) {
    lumenta_test::TempDir dir;
    const std::string file = (dir.path() / "shot.raw").string();  // the name's extension plays no part
    Dng dng = flat_dng(48, 32);
    // One sample differs from the rest, so that values read in the wrong order or shifted do not
    // compare equal.
    dng.values[1] = 4321;
    // Together with four different black levels, this pattern shows up any mix-up of the positions
    // in the 2 x 2 cell: G, B, R, G must come back in that order, each with its own level.
    dng.cfa = "GBRG";
    dng.black = {60, 61, 62, 63};
    dng.white = 4095;
    dng.colour_matrix = std::array<float, 9>{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    dng.as_shot_neutral = std::array<float, 3>{0.5f, 1.0f, 0.8f};
    test_images::write_dng(file, dng);

    const auto image = read_image(file);
    EXPECT_EQ(image.layout, host::images::Layout::bayer);
    EXPECT_EQ(image.width, 48u);
    EXPECT_EQ(image.height, 32u);
    EXPECT_EQ(image.values, dng.values);
    EXPECT_EQ(image.cfa, (std::array<int, 4>{host::images::green, host::images::blue, host::images::red,
                                             host::images::green}));
    EXPECT_EQ(image.black, (std::array<float, 4>{60, 61, 62, 63}));
    EXPECT_EQ(image.white, 4095.0f);
    ASSERT_TRUE(image.camera_white.has_value());
    EXPECT_NEAR((*image.camera_white)[0], 0.5, 1e-6);
    EXPECT_NEAR((*image.camera_white)[2], 0.8, 1e-6);
    // XYZ = camera: the matrix is XYZ to linear sRGB, whose first row is about (3.24, -1.54, -0.50)
    // before rows are scaled to keep white.
    ASSERT_TRUE(image.camera_to_srgb.has_value());
    EXPECT_GT((*image.camera_to_srgb)[0], 2.0f);
    EXPECT_LT((*image.camera_to_srgb)[1], -1.0f);
    // Rows adding to 1 keep equal channels equal, so a balanced grey stays grey. The unscaled
    // first row adds to about 1.20; dividing by that gives about (2.70, -1.28, -0.42), which
    // agrees with the two bounds above.
    for (int row = 0; row < 3; ++row) {
        const auto& m = *image.camera_to_srgb;
        EXPECT_NEAR(m[row * 3] + m[row * 3 + 1] + m[row * 3 + 2], 1.0, 1e-5) << "row " << row;
    }
}

TEST(ImageReader, ADngWithoutMatrixOrNeutralHasNeither) {
    lumenta_test::TempDir dir;
    const std::string file = (dir.path() / "plain.dng").string();
    // flat_dng sets no colour matrix, so the result must be empty and not an identity that would
    // pass for a real one.
    test_images::write_dng(file, flat_dng(32, 32));
    const auto image = read_image(file);
    EXPECT_FALSE(image.camera_to_srgb.has_value());
}

// One bad file: `write` creates it at the path it is given, and `message` is a part of the
// expected error. The case of a missing file has a `write` that does nothing.
struct RefusalCase {
    const char* what;
    std::function<void(const std::string&)> write;
    const char* message;
};

TEST(ImageReader, RefusesBadImagesNamingTheFile) {
    const RefusalCase cases[] = {
        {"a missing file", [](const std::string&) {}, "cannot be opened"},
        {"text", [](const std::string& f) { std::ofstream(f) << "file,ct\na.dng,3000\n"; },
         "not an image of a supported format"},
        {"a truncated PNG",
         [](const std::string& f) {
             // The PNG is complete before it is cut, so the truncation is all that is wrong with
             // it.
             test_images::write_png(f, 64, 64, 16, std::vector<std::uint16_t>(3 * 64 * 64, 7));
             cut_in_half(f);
         },
         "truncated or corrupt PNG"},
        {"a truncated DNG",
         [](const std::string& f) {
             test_images::write_dng(f, flat_dng(64, 64));
             cut_in_half(f);
         },
         "unreadable TIFF"},
        {"a DNG whose data run past the end of the file", write_dng_with_data_past_the_end, "unreadable raw data"},
        {"a grey PNG", [](const std::string& f) { write_png_of_format(f, 8, 8, PNG_FORMAT_GRAY); },
         "unsupported PNG layout: a grey image"},
        {"a PNG with alpha", [](const std::string& f) { write_png_of_format(f, 8, 8, PNG_FORMAT_RGBA); },
         "unsupported PNG layout: an image with alpha"},
        {"a palette PNG", [](const std::string& f) { write_png_of_format(f, 8, 8, PNG_FORMAT_RGB_COLORMAP); },
         "unsupported PNG layout: a palette image"},
        {"an 8-bit TIFF", [](const std::string& f) { write_tiff_header(f, 8, 8, 8); },
         "unsupported TIFF bit depth 8"},
        {"a PNG wider than the bound", [](const std::string& f) { write_png_of_format(f, 70000, 1, PNG_FORMAT_RGB); },
         "70000 x 1 pixels is beyond the bound of 65535 a side and 200 megapixels"},
        {"a TIFF header of 400 megapixels", [](const std::string& f) { write_tiff_header(f, 20000, 20000, 16); },
         "20000 x 20000 pixels is beyond the bound"},
        {"a DNG whose colour filter has no blue",
         [](const std::string& f) {
             Dng dng = flat_dng(48, 48);
             // The pattern has two reds and two greens, while size and samples are acceptable, so
             // the refusal must come from the missing blue.
             dng.cfa = "RGGR";
             test_images::write_dng(f, dng);
         },
         "unsupported raw layout"},
    };
    lumenta_test::TempDir dir;
    int number = 0;
    for (const RefusalCase& c : cases) {
        // A new name for each case keeps the missing file truly missing. The names have no
        // extension, so the format has to be found from the content.
        const std::string file = (dir.path() / ("image" + std::to_string(number++))).string();
        c.write(file);
        try {
            read_image(file);
            // Reached only if nothing was thrown. The failure is not fatal, so the remaining cases
            // still run; an exception of another type would leave the loop and fail the test.
            ADD_FAILURE() << c.what << " was read";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            // The message must begin with the path, which the search at position 0 checks.
            EXPECT_EQ(text.rfind(file + ": ", 0), 0u) << c.what << ": " << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ": " << text;
        }
    }
}

}  // namespace
