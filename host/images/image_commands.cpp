// The command lines of "stats" and "render": their options, help texts and usage errors.
#include "images/image_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "images/option_values.h"
#include "images/render_command.h"
#include "images/stats_command.h"

namespace host::images {

namespace {

constexpr const char* stats_help =
    "usage: lumenta-host stats IMAGE|FOLDER... [--grid WxH] [--out FILE|-] [--block NAME]\n"
    "                          [--grey x,y,w,h] [--labels LABELS.csv [--curve CURVE.json]]\n"
    "                          [--sat F] [--dark F] [--shading TABLE.json] [--noise SLOPE,FLOOR]\n"
    "                          [--jobs N]\n"
    "\n"
    "Writes one frame line per image (a still, in the replay format of \"run\"): the block\n"
    "statistics of the image on BLOCK.stat_in, a time stamp, the truth when labelled and\n"
    "\"meta\" with \"scene\" = the file name. Camera raw files and DNGs, 16-bit linear PNG\n"
    "and TIFF, and 8-bit sRGB PNG (linearised; coarse in the shadows) are read, recognised\n"
    "from their content; a folder gives its images in name order. Images are read on all cores.\n"
    "\n"
    "  --grid WxH           blocks of the statistics (default 32x32)\n"
    "  --out FILE|-         where the lines go (default: standard output); FILE is replaced whole\n"
    "  --block NAME         the AWB block's name in the pipeline (default: awb)\n"
    "  --grey x,y,w,h       a grey card's rectangle in pixels, or in fractions of the image when\n"
    "                       written with decimal points: the truth of every image\n"
    "  --labels FILE        CSV: file name, then r_over_g and b_over_g, or ct; other columns go\n"
    "                       into \"meta\" (with --grey every column does: a ct column gives the\n"
    "                       meta.ct that calibrate reads)\n"
    "  --curve FILE         white-point curve (ct, r_over_g, b_over_g) for labels by ct\n"
    "  --sat F              saturation level, a fraction of white (default 0.95)\n"
    "  --dark F             a sample with every channel below F x white is left out (default 1/256)\n"
    "  --shading FILE       lens-shading gains: {\"width\", \"height\", \"r\", \"g\", \"b\"}\n"
    "  --noise SLOPE,FLOOR  add BLOCK.sensor_raw_properties: the image's black and white levels\n"
    "                       and this noise model (raw units)\n"
    "  --jobs N             threads (default: one per core)\n"
    "\n"
    "Exit status: 0 on success; 1 when an image or file cannot be read (nothing is written);\n"
    "2 for wrong usage.\n";

constexpr const char* render_help =
    "usage: lumenta-host render IMAGE (--gains R,G,B | --from OUT.jsonl [--scene ID] [--block NAME])\n"
    "                          -o OUT.png [--compare [--grey x,y,w,h]]\n"
    "\n"
    "Writes the image white-balanced with the gains, demosaiced bilinearly, through the file's\n"
    "colour matrix when it has one, sRGB-encoded, as an 8-bit PNG.\n"
    "\n"
    "  --gains R,G,B    the white-balance gains\n"
    "  --from FILE      output lines of a run: the gains on BLOCK.awb_gains of the line whose\n"
    "                   meta.scene is ID (default: the image's file name), and its truth\n"
    "  --block NAME     the AWB block's name (default: awb)\n"
    "  -o FILE          the PNG file, replaced whole\n"
    "  --compare        side by side, at most 512 pixels a side each: the camera's own balance\n"
    "                   (when the file has one), grey world, the gains, and the truth (when\n"
    "                   known); the panels are listed on standard output\n"
    "  --grey x,y,w,h   the truth for --compare from a grey card (instead of the run's truth)\n"
    "\n"
    "Exit status: 0 on success; 1 when a file cannot be read or written; 2 for wrong usage.\n";

// The words of one command, taken from the front.
class Words {
public:
    explicit Words(const std::vector<std::string>& words) : words_(words) {}
    bool empty() const { return next_ == words_.size(); }
    const std::string& take() { return words_[next_++]; }
    const std::string& value_of(const std::string& option) {
        if (empty() || words_[next_].empty()) {
            throw ImageUsageError(option + " needs a value");
        }
        return take();
    }

private:
    const std::vector<std::string>& words_;
    std::size_t next_ = 0;
};

// Reads one option of "stats"; false when `word` is none of them.
bool read_stats_option(const std::string& word, Words& words, StatsOptions& options) {
    if (word == "--grid") {
        std::tie(options.statistics.grid_width, options.statistics.grid_height) =
            parse_grid(word, words.value_of(word));
    } else if (word == "--out") {
        options.out = words.value_of(word);
    } else if (word == "--block") {
        options.block = words.value_of(word);
    } else if (word == "--grey") {
        options.grey = parse_grey_rectangle(words.value_of(word));
    } else if (word == "--labels") {
        options.labels_file = words.value_of(word);
    } else if (word == "--curve") {
        options.curve_file = words.value_of(word);
    } else if (word == "--sat") {
        options.statistics.saturation = parse_number(word, words.value_of(word), 0.01, 1.0);
    } else if (word == "--dark") {
        options.statistics.dark = parse_number(word, words.value_of(word), 0.0, 0.5);
    } else if (word == "--shading") {
        options.shading_file = words.value_of(word);
    } else if (word == "--noise") {
        const std::vector<double> noise = parse_numbers(word, words.value_of(word), 2);
        if (!(noise[0] > 0.0) || noise[1] < 0.0) {
            throw ImageUsageError("--noise expects a slope above 0 and a floor of at least 0");
        }
        options.noise = SensorNoise{noise[0], noise[1]};
    } else if (word == "--jobs") {
        const double jobs = parse_number(word, words.value_of(word), 1, 1024);
        if (jobs != std::floor(jobs)) {
            throw ImageUsageError("--jobs expects a whole number of threads");
        }
        options.jobs = unsigned(jobs);
    } else {
        return false;
    }
    return true;
}

StatsOptions stats_options(const std::vector<std::string>& arguments) {
    StatsOptions options;
    Words words(arguments);
    while (!words.empty()) {
        const std::string& word = words.take();
        if (!read_stats_option(word, words, options)) {
            if (word.rfind("-", 0) == 0 && word != "-") {
                throw ImageUsageError("stats: unknown argument \"" + word + "\"");
            }
            options.inputs.push_back(word);
        }
    }
    if (options.inputs.empty()) {
        throw ImageUsageError("stats: no image given");
    }
    if (options.grey && !options.curve_file.empty()) {
        throw ImageUsageError("stats: --curve turns labels by ct into a truth; with --grey the card is the truth");
    }
    return options;
}

std::array<double, 3> gains_option(const std::string& option, const std::string& text) {
    const std::vector<double> gains = parse_numbers(option, text, 3);
    if (!std::all_of(gains.begin(), gains.end(), [](double gain) { return gain > 0.0; })) {
        throw ImageUsageError(option + " expects three gains above 0, got \"" + text + "\"");
    }
    return {gains[0], gains[1], gains[2]};
}

RenderOptions render_options(const std::vector<std::string>& arguments) {
    RenderOptions options;
    Words words(arguments);
    while (!words.empty()) {
        const std::string& word = words.take();
        if (word == "--gains") {
            options.gains = gains_option(word, words.value_of(word));
        } else if (word == "--from") {
            options.from = words.value_of(word);
        } else if (word == "--scene") {
            options.scene = words.value_of(word);
        } else if (word == "--block") {
            options.block = words.value_of(word);
        } else if (word == "-o" || word == "--out") {
            options.out = words.value_of(word);
        } else if (word == "--compare") {
            options.compare = true;
        } else if (word == "--grey") {
            options.grey = parse_grey_rectangle(words.value_of(word));
        } else if (word.rfind("-", 0) == 0 || !options.image.empty()) {
            throw ImageUsageError("render: unknown argument \"" + word + "\"");
        } else {
            options.image = word;
        }
    }
    if (options.image.empty() || options.out.empty()) {
        throw ImageUsageError("render: the image and -o OUT.png are needed");
    }
    if (options.gains.has_value() == !options.from.empty()) {
        throw ImageUsageError("render: give either --gains or --from");
    }
    return options;
}

// Options' parsers throw std::invalid_argument; all of it is wrong usage.
template <typename Options>
Options parsed(Options (*parse)(const std::vector<std::string>&), const std::vector<std::string>& words) {
    try {
        return parse(words);
    } catch (const ImageUsageError&) {
        throw;
    } catch (const std::invalid_argument& error) {
        throw ImageUsageError(error.what());
    }
}

}  // namespace

int run_image_command(const std::string& command, const std::vector<std::string>& words, std::ostream& out,
                      std::ostream& diagnostics) {
    if (std::find(words.begin(), words.end(), "--help") != words.end() ||
        std::find(words.begin(), words.end(), "-h") != words.end()) {
        out << (command == "stats" ? stats_help : render_help);
        return 0;
    }
    if (command == "stats") {
        return run_stats(parsed(stats_options, words), diagnostics);
    }
    const RenderOptions render = parsed(render_options, words);
    // With the picture on standard output, the listing of --compare goes with the diagnostics.
    return run_render(render, render.out == "-" ? diagnostics : out);
}

}  // namespace host::images
