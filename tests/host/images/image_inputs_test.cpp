// Tests through the command line that images which cannot be measured are refused by name
// before anything large is allocated: forged sizes, half-float and signed samples, impossible
// levels, tone-mapped formats.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <tiffio.h>
#include <zlib.h>

#include "../host_process.h"
#include "scene_image.h"
#include "test_image_files.h"

namespace {

namespace fs = std::filesystem;
using host_test::HostFolder;

// Appends the value with its highest byte first, the order PNG uses whatever the host's own order
// is: 3051 becomes 00 00 0b eb.
void put_u32(std::string& bytes, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xff);
    }
}

// Appends one PNG chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data, so the two are joined first. With a wrong checksum a reader could
// refuse the file as corrupt before it considers the declared size.
void put_chunk(std::string& bytes, const std::string& type, const std::string& data) {
    put_u32(bytes, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    bytes += body;
    put_u32(bytes, static_cast<std::uint32_t>(
                       ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A valid PNG header that declares 65535 x 3051 16-bit RGB pixels, and no pixel data.
std::string forged_png() {
    // The declared size is chosen to pass the plain size bounds: a side of 65535 is just allowed
    // and 199947285 pixels stay under 200 megapixels. What gives the file away is that 6 bytes per
    // pixel make 1199683710 bytes, against the 65 bytes written here: 8 of signature, then chunks
    // of 25, 20 and 12.
    std::string ihdr;
    put_u32(ihdr, 65535);
    put_u32(ihdr, 3051);
    // The explicit length is needed because the bytes include NULs, at which a string built from
    // the bare literal would end.
    ihdr += std::string("\x10\x02\x00\x00\x00", 5);
    std::string bytes = "\x89PNG\r\n\x1a\n";
    put_chunk(bytes, "IHDR", ihdr);
    put_chunk(bytes, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    put_chunk(bytes, "IEND", "");
    return bytes;
}

// An RGB TIFF of 16-bit samples of `sample_format`, `width` x `height` declared, one strip of
// `bytes` bytes written.
void write_tiff(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint16_t sample_format,
                std::size_t bytes) {
    TIFF* tiff = test_images::open_rgb16_tiff(path, width, height, height, sample_format);
    std::vector<char> data(bytes, 0);
    // The raw call stores the buffer as it is, so the strip can be far shorter than the declared
    // size needs. That is how 600 bytes come to stand for over a gigabyte.
    TIFFWriteRawStrip(tiff, 0, data.data(), static_cast<tmsize_t>(data.size()));
    TIFFClose(tiff);
}

void write_dng_with_levels(const HostFolder& folder, const std::string& name, float black, std::uint32_t white) {
    test_images::Scene scene;
    scene.sample_width = 32;  // the raw decoder refuses much smaller mosaics
    scene.sample_height = 24;
    scene.grid_width = 4;
    scene.grid_height = 3;
    test_images::Dng dng;
    test_images::render_mosaic(scene, dng);
    // The levels are replaced after rendering, the reverse of setting them first, so the samples
    // do not depend on them. Rendering with a black of 5000 and a white of 4000 would give a
    // negative scale; this way just the levels in the file are impossible.
    dng.black = {black, black, black, black};
    dng.white = white;
    test_images::write_dng((folder.path() / name).string(), dng);
}

TEST(ImageInputs, RefusesImagesThatCannotBeMeasuredNamingWhy) {
    HostFolder folder;
    folder.write("forged.png", forged_png());
    write_tiff((folder.path() / "forged.tif").string(), 65535, 3051, SAMPLEFORMAT_UINT, 600);
    // 96 bytes are the complete data of 4 x 4 pixels with three 2-byte samples, so the sample
    // format is the only reason left to refuse this file and the next.
    write_tiff((folder.path() / "half.tif").string(), 4, 4, SAMPLEFORMAT_IEEEFP, 96);
    write_tiff((folder.path() / "signed.tif").string(), 4, 4, SAMPLEFORMAT_INT, 96);
    write_dng_with_levels(folder, "levels.dng", 5000.0f, 4000);
    // The first bytes of a JPEG file (JFIF or Exif), without the literal's closing NUL.
    const std::string jfif("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00", 14);
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of Exif is one. The J of JFIF is not, so the line above needs no split.
    const std::string exif("\xff\xd8\xff\xe1\x00\x10" "Exif\x00\x00\x01\x00", 14);
    folder.write("photo.jpg", jfif);
    // The folder holds two JPEG files and nothing else, which is the count of 2 the message must
    // give.
    fs::create_directories(folder.path() / "jpegs");
    folder.write("jpegs/a.jpg", exif);
    folder.write("jpegs/b.jpg", jfif);
    const struct {
        const char* arguments;
        const char* error;
    } cases[] = {
        {"stats forged.png", "forged.png: declares 65535 x 3051 pixels (1199683710 bytes of data) in a file of 65 bytes"},
        {"stats forged.tif", "forged.tif: declares 65535 x 3051 pixels"},
        {"render forged.png -o r.png --gains 1,1,1", "forged.png: declares 65535 x 3051 pixels"},
        {"stats half.tif", "half.tif: unsupported TIFF samples: 16-bit floating point (half float)"},
        {"stats signed.tif", "signed.tif: unsupported TIFF samples: signed 16-bit integers"},
        {"stats levels.dng", "levels.dng: impossible levels: the black level 5000 is not below the white level 4000"},
        {"stats photo.jpg", "photo.jpg: not read: the values of a JPEG image are tone-mapped"},
        {"stats jpegs", "jpegs: a folder without images that can be read: 2 of a non-linear format left out; the "
                        "values of a JPEG image are tone-mapped"},
    };
    for (const auto& c : cases) {
        // The time covers the whole run of the command, start of the process included, so the
        // limit of two seconds is generous for reading a header yet short for filling a gigabyte.
        const auto started = std::chrono::steady_clock::now();
        const auto result = folder.run(c.arguments);
        EXPECT_EQ(result.exit_code, 1) << c.arguments;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.arguments << "\n" << result.err;
        // Refused from the header: no gigabyte allocated and filled first.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << c.arguments;
    }
    // The refused render must not leave an output file behind.
    EXPECT_FALSE(fs::exists(folder.path() / "r.png"));
}

TEST(ImageInputs, ImageOutputsFollowTheOutputRule) {
    HostFolder folder;
    // These levels are valid, so the refusals below can come only from the output path.
    write_dng_with_levels(folder, "shot.dng", 0.0f, 65535);
    // The output is spelled differently from the input, so comparing the two names as text would
    // miss that they are the same file and the image could be overwritten.
    const auto self = folder.run("render shot.dng -o ./shot.dng --gains 1,1,1");
    EXPECT_EQ(self.exit_code, 1);
    EXPECT_NE(self.err.find("-o ./shot.dng is the image shot.dng"), std::string::npos) << self.err;
    const auto stats_self = folder.run("stats shot.dng --grid 4x3 --out shot.dng");
    EXPECT_EQ(stats_self.exit_code, 1);
    EXPECT_NE(stats_self.err.find("--out shot.dng is the image shot.dng"), std::string::npos) << stats_self.err;
    const auto to_stdout = folder.run("render shot.dng -o - --gains 1,1,1");
    EXPECT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
    // Beginning with the PNG signature shows that no message precedes the picture on stdout.
    // Output shorter than 8 bytes simply compares unequal.
    EXPECT_EQ(to_stdout.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    const auto lines = folder.run("stats shot.dng --grid 4x3 --out -");
    EXPECT_EQ(lines.exit_code, 0) << lines.err;
    EXPECT_EQ(lines.out.rfind("{\"in\"", 0), 0u) << lines.out;
}

TEST(ImageInputs, RefusesAFifoGivenToAnyFileOptionAtOnce) {
    HostFolder folder;
    write_dng_with_levels(folder, "shot.dng", 0.0f, 65535);
    ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);  // no writer: a blocking open never returns
    // The FIFO is given to each of three options and then as the image itself. The other inputs
    // are valid, so the message must be about the FIFO.
    for (const char* arguments : {"stats shot.dng --grid 4x3 --labels fifo", "stats shot.dng --grid 4x3 --curve fifo",
                                  "stats shot.dng --grid 4x3 --shading fifo", "stats fifo"}) {
        const auto result = folder.run(arguments);
        EXPECT_EQ(result.exit_code, 1) << arguments;
        EXPECT_NE(result.err.find("fifo: a FIFO, not a regular file"), std::string::npos) << arguments << "\n"
                                                                                         << result.err;
    }
}

}  // namespace
