// The command lines of "stats" and "render": their options with their help, and usage errors.
#include "images/image_commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "base/usage_error.h"
#include "images/option_values.h"
#include "images/render_command.h"
#include "images/stats_command.h"

namespace host::images {

namespace {

// Reads the text as three numbers and refuses it when one is not above 0, quoting the text as
// typed. The test is written as "gain > 0" so that a NaN would fail it too.
std::array<double, 3> gains_option(const std::string& option, const std::string& text) {
    const std::vector<double> gains = parse_numbers(option, text, 3);
    if (!std::all_of(gains.begin(), gains.end(), [](double gain) { return gain > 0.0; })) {
        throw UsageError(option + " expects three gains above 0, got \"" + text + "\"");
    }
    return {gains[0], gains[1], gains[2]};
}

// Parses the words; the option parsers' std::invalid_argument is wrong usage too. False when
// help was asked for, which then went to `out`.
bool parsed(CommandLine& line, const std::vector<std::string>& words, std::ostream& out) {
    try {
        if (line.parse(words)) {
            return true;
        }
    } catch (const UsageError&) {
        // A usage error leaves with its own wording. Only other std::invalid_argument exceptions,
        // such as those parse_grey_rectangle throws, are turned into one by the next handler.
        throw;
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
    out << line.help();
    return false;
}

}  // namespace

// Only declares the options; their values are written when the returned line is parsed. The
// callbacks hold `options` by reference, so it must outlive the CommandLine. Rules that span
// several options are checked in run_image_command after the parse.
CommandLine stats_command_line(StatsOptions& options) {
    CommandLine line(
        "stats", "IMAGE|FOLDER...",
        "Writes one frame line per image (a still, in the replay format of \"run\"): the block\n"
        "statistics of the image on BLOCK.stat_in, a time stamp, the truth when labelled and\n"
        "\"meta\" with \"scene\" = the file name. Camera raw files and DNGs, 16-bit linear PNG\n"
        "and TIFF, and 8-bit sRGB PNG (linearised; coarse in the shadows) are read, recognised\n"
        "from their content; a folder gives its images in name order. Images are read on all cores.",
        "Exit status: 0 on success; 1 when an image or file cannot be read (nothing is written);\n"
        "2 for wrong usage.\n");
    CLI::App& app = line.app();
    // Not marked as required here: run_image_command refuses an empty list itself, after a request
    // for help has been answered.
    app.add_option("inputs", options.inputs, "images and folders of them");
    add_value_option(
        app, "--grid",
        [&options](const std::string& text) {
            // The pair is unpacked as width, then height. Whether the grid fits cannot be known
            // before an image is read; block_means refuses one with more blocks a side than the
            // image has samples.
            std::tie(options.statistics.grid_width, options.statistics.grid_height) = parse_grid("--grid", text);
        },
        "WxH", "blocks of the statistics (default 32x32)");
    add_text_option(app, "--out", options.out, "FILE|-",
                    "where the lines go (default: standard output); FILE is replaced whole");
    add_text_option(app, "--block", options.block, "NAME", "the AWB block's name in the pipeline (default: awb)");
    // The rectangle is kept as written, with its `fractions` flag, and grey_card_white converts it
    // for the image it is given. Fractions therefore suit a folder of images of different sizes,
    // while pixels name the same spot in each.
    add_value_option(
        app, "--grey", [&options](const std::string& text) { options.grey = parse_grey_rectangle(text); }, "x,y,w,h",
        "a grey card's rectangle in pixels, or in fractions of the image when\n"
        "written with decimal points: the truth of every image");
    add_text_option(app, "--labels", options.labels_file, "FILE",
                    "CSV: file name, then r_over_g and b_over_g, or ct; other columns go\n"
                    "into \"meta\" (with --grey every column does: a ct column gives the\n"
                    "meta.ct that calibrate reads)");
    add_text_option(app, "--curve", options.curve_file, "FILE",
                    "white-point curve (ct, r_over_g, b_over_g) for labels by ct");
    // block_means and grey_card_white both take their saturation level from StatisticsOptions.
    add_value_option(
        app, "--sat",
        [&options](const std::string& text) { options.statistics.saturation = parse_number("--sat", text, 0.01, 1.0); },
        "F", "saturation level, a fraction of white (default 0.95)");
    // Unlike the saturation level, this one matters to block_means only; grey_card_white does not
    // read it.
    add_value_option(
        app, "--dark",
        [&options](const std::string& text) { options.statistics.dark = parse_number("--dark", text, 0.0, 0.5); },
        "F", "a sample with every channel below F x white is left out (default 1/256)");
    add_text_option(app, "--shading", options.shading_file, "FILE",
                    "lens-shading gains: {\"width\", \"height\", \"r\", \"g\", \"b\"}");
    add_value_option(
        app, "--noise",
        [&options](const std::string& text) {
            const std::vector<double> noise = parse_numbers("--noise", text, 2);
            // The slope must be strictly positive but the floor may be 0: "0.5,0" is accepted,
            // "0,4" and "0.5,-1" are refused.
            if (!(noise[0] > 0.0) || noise[1] < 0.0) {
                throw UsageError("--noise expects a slope above 0 and a floor of at least 0");
            }
            options.noise = SensorNoise{noise[0], noise[1]};
        },
        "SLOPE,FLOOR",
        "add BLOCK.sensor_raw_properties: the image's black and white levels\n"
        "and this noise model (raw units)");
    add_value_option(
        app, "--jobs",
        [&options](const std::string& text) {
            const double jobs = parse_number("--jobs", text, 1, 1024);
            // The number is read as a double, so a fraction has to be caught before the conversion
            // would cut it off: 2.5 differs from its floor of 2 and is refused, 8 passes.
            if (jobs != std::floor(jobs)) {
                throw UsageError("--jobs expects a whole number of threads");
            }
            options.jobs = unsigned(jobs);
        },
        "N", "threads (default: one per core)");
    return line;
}

// As with stats, `options` is filled during the parse and must outlive the returned line. That
// --gains and --from exclude each other is told to the user in the help but enforced in
// run_image_command.
CommandLine render_command_line(RenderOptions& options) {
    CommandLine line("render", "IMAGE",
                     "Writes the image white-balanced with the gains, demosaiced bilinearly, through the file's\n"
                     "colour matrix when it has one, sRGB-encoded, as an 8-bit PNG. Give --gains, or --from\n"
                     "with --scene and --block.",
                     "Exit status: 0 on success; 1 when a file cannot be read or written; 2 for wrong usage.\n");
    CLI::App& app = line.app();
    app.add_option("image", options.image, "the image");
    // `gains` stays without a value unless the option is given, which is how run_image_command
    // tells whether it was used.
    add_value_option(
        app, "--gains", [&options](const std::string& text) { options.gains = gains_option("--gains", text); },
        "R,G,B", "the white-balance gains");
    add_text_option(app, "--from", options.from, "FILE",
                    "output lines of a run: the gains on BLOCK.awb_gains of the line whose\n"
                    "meta.scene is ID (default: the image's file name), and its truth");
    add_text_option(app, "--scene", options.scene, "ID", "the scene of the line in --from");
    add_text_option(app, "--block", options.block, "NAME", "the AWB block's name (default: awb)");
    add_text_option(app, "-o,--out", options.out, "OUT.png", "the PNG file, replaced whole");
    add_switch(app, "--compare", options.compare,
               "side by side, at most 512 pixels a side each: the camera's own balance\n"
               "(when the file has one), grey world, the gains, and the truth (when\n"
               "known); the panels are listed on standard output");
    add_value_option(
        app, "--grey", [&options](const std::string& text) { options.grey = parse_grey_rectangle(text); }, "x,y,w,h",
        "the truth for --compare from a grey card (instead of the run's truth)");
    return line;
}

// Runs "stats" when so named and takes any other command as "render", so the caller must have
// settled the name before. Wrong usage leaves as a UsageError, not as a return value; a request
// for help returns 0.
int run_image_command(const std::string& command, const std::vector<std::string>& words, std::ostream& out,
                      std::ostream& diagnostics) {
    if (command == "stats") {
        StatsOptions options;
        CommandLine line = stats_command_line(options);
        // Help comes before the checks below, so asking for it without naming an image is not an
        // error.
        if (!parsed(line, words, out)) {
            return 0;
        }
        if (options.inputs.empty()) {
            throw UsageError("stats: no image given");
        }
        // Only the curve conflicts with the card. --labels may go with --grey, because its columns
        // then feed "meta" instead of the truth.
        if (options.grey && !options.curve_file.empty()) {
            throw UsageError("stats: --curve turns labels by ct into a truth; with --grey the card is the truth");
        }
        // Gets no `out`: in this branch that stream carries only the help, and the frame lines go
        // where options.out says.
        run_stats(options, diagnostics);
        return 0;
    }
    RenderOptions options;
    CommandLine line = render_command_line(options);
    if (!parsed(line, words, out)) {
        return 0;
    }
    // An output of "-" is not empty and passes; it stands for standard output below.
    if (options.image.empty() || options.out.empty()) {
        throw UsageError("render: the image and -o OUT.png are needed");
    }
    // True when both are given or neither is: with both, true == true; with none, false == false.
    // Exactly one of them makes the sides differ and passes.
    if (options.gains.has_value() == !options.from.empty()) {
        throw UsageError("render: give either --gains or --from");
    }
    // With the picture on standard output, the listing of --compare goes with the diagnostics.
    return run_render(options, options.out == "-" ? diagnostics : out);
}

}  // namespace host::images
