// The "stats" command: reads every image on all cores, then writes the frame lines in order.
#include "images/stats_command.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>

#include "base/output_file.h"
#include "base/path_roles.h"
#include "base/thread_pool.h"
#include "base/white_point_curve.h"
#include "images/image_files.h"
#include "images/image_reader.h"
#include "images/labels_file.h"
#include "run/output_writer.h"
#include "run/progress.h"

namespace host::images {

namespace {

// What every image's line is made with.
struct StatsContext {
    // Held by reference, so the caller's options must outlive the context; run_stats keeps both
    // alive until the parallel jobs have returned.
    const StatsOptions& options;
    // A copy of the options' statistics, because run_stats sets its `shading` pointer and the
    // options themselves are const.
    StatisticsOptions statistics;
    // Owns the table that `statistics.shading` points to. Once that pointer is set, the context
    // must not be copied or moved: a copy's pointer would still lead to the first context's table.
    std::optional<LensShading> shading;
    std::optional<WhitePointCurve> curve;
    // Empty when no labels file was given; only then is a scene without a row acceptable.
    std::optional<LabelsFile> labels;
};

// Chooses between three results: the rgb measured on the grey card with the row's metadata, the
// listed row as it is, or no label when there is neither a card nor a labels file.
std::optional<Label> label_of(const StatsContext& context, const RawImage& image, const std::string& scene) {
    const Label* listed = context.labels ? context.labels->find(scene) : nullptr;
    // This check comes before the grey card branch, so with a labels file every image needs a row,
    // even where the row supplies only metadata.
    if (context.labels && listed == nullptr) {
        throw std::runtime_error(image.file + ": no row for \"" + scene + "\" in " + context.labels->file());
    }
    // The grey card takes precedence: of a listed row only `meta` is carried over, not its rgb or
    // its light.
    if (context.options.grey) {
        Label label;
        label.rgb = grey_card_white(image, *context.options.grey, context.statistics);
        if (listed != nullptr) {
            label.meta = listed->meta;
        }
        return label;
    }
    return listed ? std::optional<Label>(*listed) : std::nullopt;
}

// Runs on several threads at once, so it only reads the shared context. The decoded image lives no
// longer than this call; only its line of text is kept. An exception thrown here fails this one
// image.
std::string frame_line_of(const StatsContext& context, const std::string& file, std::size_t index) {
    const RawImage image = read_image(file);
    StillFrame still;
    still.block = context.options.block;
    still.index = index;
    // The bare file name is also the key into the labels: "shots/a.tif" is looked up as "a.tif".
    still.scene = std::filesystem::path(file).filename().string();
    // Normalising works on the text of the path alone: "shots/../a.tif" given in /work becomes
    // "/work/a.tif", and symbolic links stay unresolved.
    still.image = std::filesystem::absolute(file).lexically_normal().string();
    still.means = block_means(image, context.statistics);
    still.noise = context.options.noise;
    still.label = label_of(context, image, still.scene);
    return json_line_text(still_frame_line(still, image));
}

// The scene of a line is its image's file name, so two images may not share one.
void check_unique_names(const std::vector<std::string>& files) {
    std::set<std::string> names;
    for (const std::string& file : files) {
        // insert() reports false in `second` when the name is already in the set, so "day/x.tif"
        // followed by "night/x.tif" throws and names the second path.
        if (!names.insert(std::filesystem::path(file).filename().string()).second) {
            throw std::runtime_error(file + ": a second image named \"" +
                                     std::filesystem::path(file).filename().string() +
                                     "\" (the file name is the scene's id)");
        }
    }
}

void write_lines(const std::string& out, const std::vector<std::string>& lines) {
    // The whole output is built first and handed over in one call. The last line ends with a
    // newline too.
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    base::write_output_file(out, text);
}

}  // namespace

// Runs in a fixed order: collect the paths and check them, load the side files, compute the lines
// in parallel, report the failures, write. The output is written only after every image has
// succeeded.
void run_stats(const StatsOptions& options, std::ostream& diagnostics) {
    const std::vector<std::string> files = image_files(options.inputs);
    base::PathRoles paths;
    for (const std::string& file : files) {
        paths.add_input(file, "the image " + file);
    }
    paths.add_input(options.shading_file, "the --shading file");
    paths.add_input(options.labels_file, "the --labels file");
    paths.add_input(options.curve_file, "the --curve file");
    paths.add_output("--out", options.out);
    base::refuse_colliding_paths(paths);
    StatsContext context{options, options.statistics, std::nullopt, std::nullopt, std::nullopt};
    if (!options.shading_file.empty()) {
        context.shading = LensShading::read(options.shading_file);
        // Points into the context's own optional, and must be set before the jobs start, because
        // block_means and grey_card_white receive the shading through these statistics.
        context.statistics.shading = &*context.shading;
    }
    if (!options.curve_file.empty()) {
        context.curve = read_white_point_curve(options.curve_file);
    }
    if (!options.labels_file.empty()) {
        // The curve has to be loaded by now, as the labels are read with it; null stands for no
        // curve. With a grey card the rows are read for metadata only, since the card supplies the
        // rgb.
        context.labels = LabelsFile::read(options.labels_file, context.curve ? &*context.curve : nullptr,
                                          options.grey ? LabelUse::metadata_only : LabelUse::truth_and_metadata);
    }
    // Done before any image is decoded, so a duplicate name costs no processing time.
    check_unique_names(files);
    // Sized in advance so that job i writes only element i: no lock is needed, and the lines keep
    // the input order whichever job finishes first.
    std::vector<std::string> lines(files.size());
    Progress progress("images");
    const std::vector<std::exception_ptr> failures = run_each_in_parallel(
        files.size(), options.jobs == 0 ? hardware_jobs() : options.jobs,
        [&](std::size_t i) { lines[i] = frame_line_of(context, files[i], i); },
        [&](std::size_t) { progress.cycle_done(); });
    progress.clear();
    std::size_t failed = 0;
    // Every failure is printed before the throw, so one run shows all the bad images. With 2 of 5
    // failing, the exception reads "stats: 2 of 5 images failed; nothing written".
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            diagnostics << "lumenta-host: " << failure_text(failure) << '\n';
            ++failed;
        }
    }
    if (failed != 0) {
        throw std::runtime_error("stats: " + std::to_string(failed) + " of " + std::to_string(files.size()) +
                                 " images failed; nothing written");
    }
    write_lines(options.out, lines);
}

}  // namespace host::images
