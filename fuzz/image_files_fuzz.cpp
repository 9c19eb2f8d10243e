// Fuzz target: the image commands' reading of untrusted files.
//
// Input: one byte choosing what the rest is, written to a file and read as one: an image of
// any format (then its statistics on a small grid and a grey rectangle), a labels file, a
// white-point curve or a lens-shading table. Each reader may refuse the file with a
// std::runtime_error naming it; anything else is a finding.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "base/white_point_curve.h"
#include "fuzz_support.h"
#include "images/block_statistics.h"
#include "images/grey_card.h"
#include "images/image_reader.h"
#include "images/labels_file.h"
#include "images/lens_shading.h"

namespace {

std::string write_file(const std::string& name, const char* data, std::size_t size) {
    const std::string file = (fuzz::scratch_directory() / name).string();
    std::ofstream(file, std::ios::binary).write(data, std::streamsize(size));
    return file;
}

// The curve that labels by colour temperature go through.
const host::WhitePointCurve& labels_curve() {
    static const host::WhitePointCurve curve = [] {
        const std::string text = R"({"ct": [2000, 7000], "r_over_g": [1, 0.5], "b_over_g": [0.3, 0.8]})";
        return host::read_white_point_curve(write_file("curve.json", text.data(), text.size()));
    }();
    return curve;
}

void read_as_image(const std::string& file) {
    const host::images::RawImage image = host::images::read_image(file);
    host::images::StatisticsOptions options;
    options.grid_width = std::min(4u, image.sample_width());
    options.grid_height = std::min(3u, image.sample_height());
    host::images::block_stat_values(host::images::block_means(image, options));
    host::images::grey_card_white(image, {0.25, 0.25, 0.5, 0.5, true}, options);
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    labels_curve();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    try {
        const std::string file = write_file("input", reinterpret_cast<const char*>(data + 1), size - 1);
        switch (data[0] % 4) {
        case 0:
            read_as_image(file);
            break;
        case 1:
            host::images::LabelsFile::read(file, &labels_curve());
            break;
        case 2:
            host::read_white_point_curve(file).white_at(3000.0);
            break;
        default:
            host::images::LensShading::read(file).gains_at(0.3, 0.7);
            break;
        }
    } catch (const std::runtime_error&) {
    } catch (const std::exception& error) {
        fuzz::finding(std::string("an undocumented exception: ") + error.what());
    } catch (...) {
        fuzz::non_standard_exception("the reading of image files");
    }
    return 0;
}
