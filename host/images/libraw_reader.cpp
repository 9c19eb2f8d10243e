// Reading raw files through LibRaw: its unpacked mosaic, never its demosaiced output.
#include "images/libraw_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <libraw/libraw.h>

#include "images/image_bounds.h"
#include "images/image_error.h"

namespace host::images {

namespace {

void check(const std::string& file, int status, const char* step) {
    if (status != LIBRAW_SUCCESS) {
        refuse_image(file, std::string(step) + ": " + libraw_strerror(status));
    }
}

// The channel at each quad position of the visible area; LibRaw's fourth colour is the second green.
std::array<int, 4> quad_channels(const std::string& file, LibRaw& raw) {
    const libraw_iparams_t& parameters = raw.imgdata.idata;
    if (parameters.filters < 1000 || parameters.colors != 3 || parameters.is_foveon != 0) {
        refuse_image(file, "unsupported raw layout: not a 2 x 2 colour filter of red, green and blue");
    }
    std::array<int, 4> cfa{};
    for (int position = 0; position < 4; ++position) {
        const int colour = raw.COLOR(position / 2, position % 2);
        cfa[std::size_t(position)] = colour == 3 ? green : colour;
    }
    // Every 2 x 2 pattern must repeat over the whole mosaic, and show each channel.
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int colour = raw.COLOR(row, column);
            if ((colour == 3 ? green : colour) != cfa[std::size_t((row % 2) * 2 + column % 2)]) {
                refuse_image(file, "unsupported raw layout: a colour filter that does not repeat every 2 x 2 pixels");
            }
        }
    }
    for (int channel : {red, green, blue}) {
        if (std::count(cfa.begin(), cfa.end(), channel) == 0) {
            refuse_image(file, "unsupported raw layout: a colour filter without all of red, green and blue");
        }
    }
    return cfa;
}

// Black per quad position: the common level, the one of the position's colour and the
// position's entry of a repeating black pattern.
std::array<float, 4> quad_black(LibRaw& raw) {
    const libraw_colordata_t& colour = raw.imgdata.color;
    std::array<float, 4> black{};
    for (int position = 0; position < 4; ++position) {
        const int row = position / 2;
        const int column = position % 2;
        float level = float(colour.black) + float(colour.cblack[raw.COLOR(row, column)]);
        if (colour.cblack[4] != 0 && colour.cblack[5] != 0) {
            level += float(colour.cblack[6 + (row % colour.cblack[4]) * colour.cblack[5] + column % colour.cblack[5]]);
        }
        black[std::size_t(position)] = level;
    }
    return black;
}

// The levels a DNG declares, before LibRaw puts defaults in place of impossible ones: a black
// level at or above the white level is refused naming both.
void check_dng_levels(const std::string& file, LibRaw& raw) {
    const libraw_dng_levels_t& levels = raw.imgdata.color.dng_levels;
    if (raw.imgdata.idata.dng_version == 0 || (levels.parsedfields & LIBRAW_DNGFM_WHITE) == 0) {
        return;
    }
    double black = 0.0;
    for (int position = 0; position < 4; ++position) {
        const int row = position / 2;
        const int column = position % 2;
        double level = double(levels.dng_black) + double(levels.dng_cblack[raw.COLOR(row, column) & 3]);
        if (levels.dng_cblack[4] != 0 && levels.dng_cblack[5] != 0 && levels.dng_cblack[4] * levels.dng_cblack[5] <= 64) {
            level += double(levels.dng_cblack[6 + (row % levels.dng_cblack[4]) * levels.dng_cblack[5] +
                                              column % levels.dng_cblack[5]]);
        }
        black = std::max(black, level);
    }
    const double white = double(levels.dng_whitelevel[0]);
    if (black >= white) {
        refuse_image(file, "impossible levels: the black level " + std::to_string(std::lround(black)) +
                         " is not below the white level " + std::to_string(std::lround(white)));
    }
}

// LibRaw leaves its camera-to-sRGB matrix the identity when neither the file nor its own
// table of cameras gives one.
void read_colour(LibRaw& raw, RawImage& image) {
    const libraw_colordata_t& colour = raw.imgdata.color;
    std::array<float, 9> matrix{};
    bool identity = true;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            matrix[std::size_t(row * 3 + column)] = colour.rgb_cam[row][column];
            identity = identity && colour.rgb_cam[row][column] == (row == column ? 1.0f : 0.0f);
        }
    }
    if (!identity) {
        image.camera_to_srgb = matrix;
    }
    if (colour.cam_mul[0] > 0.0f && colour.cam_mul[1] > 0.0f && colour.cam_mul[2] > 0.0f) {
        image.camera_white = std::array<double, 3>{double(colour.cam_mul[1]) / colour.cam_mul[0], 1.0,
                                                   double(colour.cam_mul[1]) / colour.cam_mul[2]};
    }
}

void copy_visible_area(LibRaw& raw, RawImage& image) {
    const libraw_image_sizes_t& sizes = raw.imgdata.sizes;
    const std::uint16_t* mosaic = raw.imgdata.rawdata.raw_image;
    if (mosaic == nullptr) {
        refuse_image(image.file, "unsupported raw layout: the data are not one value per pixel");
    }
    const std::size_t pitch = sizes.raw_pitch / sizeof(std::uint16_t);
    image.values.resize(std::size_t(image.width) * image.height);
    for (unsigned row = 0; row < image.height; ++row) {
        const std::uint16_t* source = mosaic + (row + sizes.top_margin) * pitch + sizes.left_margin;
        std::copy(source, source + image.width, image.values.data() + std::size_t(row) * image.width);
    }
}

}  // namespace

bool is_raw_file(const std::string& file) {
    const auto raw = std::make_unique<LibRaw>();
    return raw->open_file(file.c_str()) == LIBRAW_SUCCESS;
}

RawImage read_raw(const std::string& file) {
    // LibRaw is large; it lives on the heap.
    const auto raw = std::make_unique<LibRaw>();
    // Data errors are counted below and reported with the file's name, not printed by LibRaw.
    raw->set_dataerror_handler([](void*, const char*, int) {}, nullptr);
    check(file, raw->open_file(file.c_str()), "unreadable raw file");
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    check_image_size(file, sizes.raw_width, sizes.raw_height);
    check_image_size(file, sizes.width, sizes.height);
    // One 16-bit value a pixel; no raw codec packs more pixels into a byte than deflate does.
    check_declared_size(file, sizes.raw_width, sizes.raw_height, 16, deflate_expansion);
    if (sizes.top_margin + sizes.height > sizes.raw_height || sizes.left_margin + sizes.width > sizes.raw_width) {
        refuse_image(file, "corrupt raw file: the visible area lies outside the mosaic");
    }
    RawImage image;
    image.file = file;
    image.layout = Layout::bayer;
    image.width = sizes.width;
    image.height = sizes.height;
    image.cfa = quad_channels(file, *raw);
    check_dng_levels(file, *raw);
    check(file, raw->unpack(), "unreadable raw data");
    if (raw->error_count() != 0) {
        refuse_image(file, "truncated or corrupt raw data");
    }
    image.black = quad_black(*raw);
    image.white = float(raw->imgdata.color.maximum);
    if (image.white <= *std::max_element(image.black.begin(), image.black.end())) {
        refuse_image(file, "impossible levels: the black level " +
                         std::to_string(std::lround(*std::max_element(image.black.begin(), image.black.end()))) +
                         " is not below the white level " + std::to_string(std::lround(image.white)));
    }
    read_colour(*raw, image);
    copy_visible_area(*raw, image);
    return image;
}

}  // namespace host::images
