// Small pictures of the scenes' images for the scenes table, when the lines name their image
// files (meta "image", as stats writes it), white-balanced with the run's gains.
#include "scene_images.h"

#include <mutex>

#include "images/image_reader.h"
#include "images/parallel_for.h"
#include "images/png_writer.h"
#include "images/rendering.h"
#include "report_scores.h"

namespace host::report {

namespace {

// Builds the inline picture of each scene's worst line as a PNG data address. The list of files
// and gains is completed first, on the calling thread, and is only read afterwards, so the
// parallel workers share nothing writable except the result map and its mutex. A row whose cycle
// has no record, or whose record names no image, gets no entry, and the scenes table then prints a
// dash.
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // Four digits per started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // The casts matter where char is signed: a byte of 128 or more would otherwise extend its
        // sign over the higher bits.
        const unsigned value = static_cast<unsigned char>(bytes[i]) << 16 |
                               (left > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0U) |
                               (left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0U);
        text += digits[value >> 18 & 63];
        text += digits[value >> 12 & 63];
        // One byte left gives two digits and two pads: "M" (77) becomes "TQ==".
        text += left > 1 ? digits[value >> 6 & 63] : '=';
        text += left > 2 ? digits[value & 63] : '=';
    }
    return text;
}

}  // namespace

std::map<std::string, std::string> scene_images(const std::vector<SceneRow>& rows,
                                                const std::vector<CycleRecord>& cycles) {
    struct Wanted {
        std::string scene;
        std::string file;
        std::array<double, 3> gains;
    };
    std::vector<Wanted> wanted;
    for (const SceneRow& row : rows) {
        const CycleRecord* record = record_of(cycles, row.worst_cycle);
        if (record == nullptr) {
            continue;
        }
        if (const auto file = meta_value(record->meta, "image")) {
            wanted.push_back({row.name, *file, record->gains.value_or(std::array<double, 3>{1.0, 1.0, 1.0})});
        }
    }
    std::map<std::string, std::string> pictures;
    std::mutex lock;
    images::parallel_for(
        wanted.size(), 0,
        [&](std::size_t i) {
            const images::RawImage image = images::read_image(wanted[i].file);
            const std::string png =
                images::encode_png(images::render_thumbnail(image, wanted[i].gains, scene_image_side));
            // Taken only after reading and encoding, so workers wait for each other just for the
            // insertion.
            const std::lock_guard<std::mutex> guard(lock);
            pictures[wanted[i].scene] = "data:image/png;base64," + base64(png);
        },
        [](std::size_t, const std::string&) {},  // an unreadable image leaves its scene without a picture
        [] {});
    return pictures;
}

}  // namespace host::report
