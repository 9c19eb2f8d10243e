// The "render" command: an image white-balanced as a PNG, alone or beside other balances.
#include "images/render_command.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "base/file_kind.h"
#include "base/path_roles.h"
#include "images/block_statistics.h"
#include "images/image_reader.h"
#include "images/png_writer.h"
#include "images/rendering.h"
#include "images/run_gains.h"

namespace host::images {

namespace {

// Renders one image with gains that are given directly or looked up in a run's output, as a full
// picture or as a row of titled thumbnails. The paths are checked first, then the image is read
// and the balances are resolved, and the picture is written last. A Balances value mixes two kinds
// of triple: awb holds gains to multiply by, while truth holds a white that must pass through
// gains_for_white before it can be rendered.
constexpr unsigned panel_gap = 8;

struct Balances {
    std::array<double, 3> awb{};
    std::optional<std::array<double, 3>> truth;  // a white
};

// Explicit gains skip the run's file, so only a grey rectangle can then supply a truth. The
// rectangle is measured last and therefore replaces a truth found in the run.
Balances balances_of(const RenderOptions& options, const RawImage& image) {
    Balances balances;
    if (options.gains) {
        balances.awb = *options.gains;
    } else {
        // Without a scene name the image's file name is looked up, directories removed and
        // extension kept: shots/a.png becomes a.png.
        const std::string scene =
            options.scene.empty() ? std::filesystem::path(options.image).filename().string() : options.scene;
        const SceneResult result = scene_result(options.from, scene, options.block);
        balances.awb = result.gains;
        balances.truth = result.truth;
    }
    if (options.grey) {
        balances.truth = grey_card_white(image, *options.grey, StatisticsOptions{});
    }
    return balances;
}

// The camera's own balance (when the file has one), grey world, the AWB and the truth (when known),
// each titled in the picture.
RgbPicture comparison(const RenderOptions& options, const RawImage& image, const Balances& balances,
                      std::ostream& listing) {
    std::vector<RgbPicture> panels;
    std::string names;
    // Each call appends the panel and its name together, so the listing keeps the left-to-right
    // order of the picture. The order of the calls below is thus the order of the panels.
    const auto add = [&](const char* name, const char* title, const std::array<double, 3>& gains) {
        panels.push_back(with_title(render_thumbnail(image, gains, options.panel_side), title));
        names += (names.empty() ? "" : ", ") + std::string(name);
    };
    if (image.camera_white) {
        add("camera", "camera", gains_for_white(*image.camera_white));
    }
    StatisticsOptions whole_image;
    // With a grid of one cell, the grey-world white is taken from the image as a whole and not
    // from separate blocks.
    whole_image.grid_width = 1;
    whole_image.grid_height = 1;
    add("grey world", "grey world", gains_for_white(grey_world_white(block_means(image, whole_image))));
    add("awb", "AWB", balances.awb);
    if (balances.truth) {
        add("truth", "truth", gains_for_white(*balances.truth));
    }
    listing << options.out << ": " << names << '\n';
    return side_by_side(panels, panel_gap);
}

}  // namespace

int run_render(const RenderOptions& options, std::ostream& listing) {
    // The path checks stand before any reading or writing, so a refusal comes before the image is
    // decoded and before the output is replaced.
    base::PathRoles paths;
    paths.add_input(options.image, "the image " + options.image);
    paths.add_input(options.from, "the --from file");
    paths.add_output("-o", options.out);
    base::refuse_colliding_paths(paths);
    base::refuse_wrong_kind(options.from, base::FileKind::output, "--from");
    const RawImage image = read_image(options.image);
    const Balances balances = balances_of(options, image);
    write_png_file(options.out, options.compare ? comparison(options, image, balances, listing)
                                                : render_picture(image, balances.awb));
    return 0;
}

}  // namespace host::images
