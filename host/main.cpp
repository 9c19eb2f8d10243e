// lumenta-host: lists a plug-in's block types, runs pipelines of blocks from JSON files, and
// runs the demo.
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibrate/calibrate_command.h"
#include "demo.h"
#include "images/image_commands.h"
#include "input_from_meta.h"
#include "plugin_path.h"
#include "report/report_writer.h"
#include "run_command.h"
#include "run_messages.h"
#include "score/compare_command.h"
#include "score/score_command.h"
#include "tune/tune_command.h"
#include "types_command.h"
#include "version.h"

namespace {

constexpr int exit_usage = 2;

constexpr const char* main_help =
    "usage: lumenta-host <command> [options]\n"
    "\n"
    "commands:\n"
    "  types     list the block types the plug-ins register\n"
    "  run       build a pipeline from its JSON file and run it cycle by cycle\n"
    "  demo      run the example pipeline over the synthetic scene and summarise it\n"
    "  calibrate fit a sensor's white-point curve to grey-card shots, and a starting tuning\n"
    "  tune      fit the AWB's light sources to labelled stills, cross-validated\n"
    "  score     the accuracy of a run from its output lines\n"
    "  compare   the accuracy of two runs side by side, and which is better\n"
    "  report    write an HTML page of a run's output lines\n"
    "  stats     turn images into frame lines of block statistics, one still a line\n"
    "  render    write an image white-balanced as a PNG\n"
    "\n"
    "lumenta-host <command> --help describes each command; lumenta-host --version\n"
    "[--plugin PATH] prints the version of the host and of the plug-in.\n";

constexpr const char* types_help =
    "usage: lumenta-host types [--plugin PATH]... [--all] [--ports]\n"
    "\n"
    "Loads the plug-ins in order and prints their registered block type names, one a line,\n"
    "in registration order.\n"
    "\n"
    "  --plugin PATH   a plug-in (repeatable; default: libcommon-algos.so installed or built\n"
    "                  beside the host)\n"
    "  --all           both plug-ins beside the host: libcommon-algos.so, then\n"
    "                  libscene-algos.so (the lux mode switch)\n"
    "  --ports         below each type, its in-ports and out-ports with their data types,\n"
    "                  from an instance built with the demo's configuration of the type\n";

constexpr const char* run_help =
    "usage: lumenta-host run PIPELINE.json [--frames FILE|-] [--out FILE|-]\n"
    "                        [--pstore DIR | --temp-pstore] [--no-debug-data]\n"
    "                        [--log-level N] [--record FILE] [--strict] [--report FILE] [--stills]\n"
    "                        [--input-from-meta PORT=KEY]...\n"
    "\n"
    "Builds the pipeline, runs one cycle per frame line, destroys the blocks and writes\n"
    "one JSON line per stage and cycle. Errors of the blocks are in the lines; at the end\n"
    "a summary of them goes to standard error. SIGINT or SIGTERM ends the run after the\n"
    "current cycle, with the destroy stage; a second one ends it at once.\n"
    "\n"
    "  --frames FILE|-   recorded frame lines, JSON lines (\"-\": standard input; a\n"
    "                    FIFO is read as a stream too);\n"
    "                    without it the pipeline's \"source\" makes the frames\n"
    "  --out FILE|-      where the output lines go (default: standard output); a file\n"
    "                    is written beside its name and replaces it when the run ends;\n"
    "                    a device, FIFO or socket is written in place\n"
    "  --pstore DIR      directory of the persistent store (default: ./pstore)\n"
    "  --temp-pstore     a fresh, empty store in a temporary folder, removed at the end\n"
    "  --no-debug-data   start with the debug-data store switched off\n"
    "  --log-level N     highest log level printed on standard error (default: 2)\n"
    "  --record FILE     write the frame lines that were fed, for an exact replay\n"
    "  --strict          a configuration key that a block does not read is an error\n"
    "                    (without it, a warning)\n"
    "  --stills          judge every line with a \"truth\" on its own: as a fresh pipeline\n"
    "                    gives it after the lines before the first labelled one (the\n"
    "                    prefix); the persistent store is read, never written\n"
    "  --report FILE     then write the HTML report of the run (needs --out FILE)\n"
    "  --input-from-meta PORT=KEY\n"
    "                    a line with \"meta\" and no value for the in-port PORT (block.port)\n"
    "                    gets meta[KEY] there, in the port's JSON form, e.g. lux.lux_in=lux\n"
    "                    (repeatable); a meta without KEY is an error of that line; lines\n"
    "                    without \"meta\" (a prefix) are left as they are\n"
    "\n"
    "Exit status:\n"
    "  0    every cycle ran without an error\n"
    "  1    the pipeline could not be built, a frame line was malformed, or a block\n"
    "       operation (create, reconfigure, run) failed\n"
    "  2    wrong usage\n"
    "  130  ended by SIGINT, 143 by SIGTERM\n"
    "  141  standard output was closed by its reader\n";

constexpr const char* demo_help =
    "usage: lumenta-host demo [--out-dir DIR] [--report FILE]\n"
    "\n"
    "Runs the example pipeline of all four block types over the synthetic scene, writes\n"
    "the output lines, the recorded frames, the persistent store and the overlay texts\n"
    "into DIR and prints a table per phase of the scene's schedule.\n"
    "\n"
    "  --out-dir DIR   where the files go (default: demo-out)\n"
    "  --report FILE   where the HTML report goes (default: DIR/report.html)\n";

constexpr const char* report_help =
    "usage: lumenta-host report OUT.jsonl [--pipeline P.json] [--frames F.jsonl] [--curve C.json]\n"
    "                           [--scene ID]... [--cycle N]... [--by KEY] -o REPORT.html\n"
    "\n"
    "Writes one self-contained HTML page of a run: its scores, the chromaticity plane with the\n"
    "likelihood map, light sources and the estimate's trail, chosen frames' blocks, the run over\n"
    "time and the scenes. docs/report.md explains each figure.\n"
    "\n"
    "  --pipeline P.json  the run's pipeline: light-source sets, and the map from the block\n"
    "                     itself when the run published no debug data\n"
    "  --frames F.jsonl   the frame lines the run was fed: blocks of chosen frames, modes,\n"
    "                     reconfigurations\n"
    "  --curve C.json     a white-point curve (\"ct\", \"r_over_g\", \"b_over_g\"; default: curve.json\n"
    "                     beside the pipeline); the plane is then drawn along it as well\n"
    "  --scene ID         draw the frame of this scene's worst line (repeatable)\n"
    "  --cycle N          draw the frame of this cycle (repeatable); without --scene and\n"
    "                     --cycle, the worst lines of the three worst scenes\n"
    "  --by KEY           group the summary by this meta key (default: phase, else group)\n"
    "  -o FILE            the HTML file to write (\"-\": standard output)\n";

constexpr const char* tune_help =
    "usage: lumenta-host tune SET... -o TUNED_DIR [--block NAME] [--cv group|none] [--jobs N]\n"
    "                         [--evaluations N | --seconds S] [--seed S] [--params FILE]\n"
    "                         [--per-sensor] [--report FILE] [--input-from-meta PORT=KEY]...\n"
    "                         [--lux-switch [--lux-key KEY]]\n"
    "\n"
    "Fits the light sources of an AWB block to labelled stills through the plug-in itself\n"
    "(each still judged as run --stills judges it), holding out one meta.group at a time,\n"
    "then fits all stills. Writes TUNED_DIR/<set>/pipeline.json per set, parameters.json\n"
    "and tune-report.json, and prints the held-out errors before and after. docs/tuning.md\n"
    "describes the parameter file and the method.\n"
    "\n"
    "  SET               a folder with pipeline.json, stills.jsonl and optionally curve.json,\n"
    "                    or the paths PIPELINE FRAMES [CURVE]\n"
    "  -o TUNED_DIR      where the files go: filled beside it and swapped in whole at the\n"
    "                    end; an existing folder must hold an earlier tune or be empty\n"
    "  --block NAME      the AWB block to tune (default: awb)\n"
    "  --cv group|none   leave one group out (default), or fit all stills only\n"
    "  --jobs N          threads (default: all hardware threads); results do not depend on it\n"
    "  --evaluations N   evaluations per fit, shared by its starts (default: the parameter file's)\n"
    "  --seconds S       time per fit instead (results then depend on the machine)\n"
    "  --seed S          seed of the random start points (default: 1)\n"
    "  --params FILE     what to fit (default: weights per knot, one shared spread and offset)\n"
    "  --per-sensor      refine each set alone, pulled towards the shared fit\n"
    "  --report FILE     also write an HTML page of the held-out errors per group and the\n"
    "                    fitted light sources against colour temperature\n"
    "  --input-from-meta PORT=KEY\n"
    "                    feed the in-port PORT from each still's meta[KEY], as run does\n"
    "  --lux-switch      fit the indoor set to the stills below a lux threshold and the outdoor\n"
    "                    set to the others, and the threshold; the pipelines get a LuxModeSwitch\n"
    "  --lux-key KEY     the meta key of each still's lux (default: lux)\n";

constexpr const char* calibrate_help =
    "usage: lumenta-host calibrate INPUT... -o CURVE.json [--pipeline-out PIPELINE.json]\n"
    "                              [--ct-key KEY] [--report FILE] [--extend K1,K2]\n"
    "\n"
    "Fits a sensor's white-point curve (R/G and B/G of grey against colour temperature) to\n"
    "shots of a grey card under lights of known temperature: a smoothing spline of each ratio\n"
    "in mired, its smoothing chosen by leave-one-out, monotone over the measured range. Prints\n"
    "each shot's distance from the curve; a shot more than 3 robust deviations from the curve\n"
    "fitted without it (a mislabelled light) is an outlier and left out. Needs three distinct\n"
    "temperatures, one below 3500 K and one above 5500 K (or --extend beyond them).\n"
    "docs/tuning.md describes the method.\n"
    "\n"
    "  INPUT               frame lines (stats --grey output): each line with a \"truth\" is a\n"
    "                      shot, its \"rgb\" the card and meta.KEY its kelvin; or a .csv file\n"
    "                      with the columns ct, r_over_g, b_over_g\n"
    "  -o CURVE.json       the curve as tune and stats --curve read it: knots at the measured\n"
    "                      temperatures and at most 5 mired apart between them\n"
    "  --pipeline-out FILE a starting pipeline for tune: an AWB block \"awb\" whose indoor and\n"
    "                      outdoor light sources lie on the curve\n"
    "  --ct-key KEY        the meta key of the colour temperature (default: ct)\n"
    "  --report FILE       an HTML page of the shots, the curve and the light sources\n"
    "  --extend K1,K2      continue the curve beyond the measured temperatures to K1 and K2\n"
    "                      kelvin (a straight line in mired), marked \"extrapolated\" in the file\n";

constexpr const char* score_help =
    "usage: lumenta-host score OUT.jsonl [--by KEY]... [--port BLOCK.PORT] [--json]\n"
    "\n"
    "Scores the white-balance estimates of a run's output lines against their truth:\n"
    "count, median, mean, 90th and 95th percentile, worst and the shares under 1, 2 and\n"
    "3 degrees of the angular error; the same in mired where the truth and the light\n"
    "sources give colour temperatures (shares under 10, 20, 30 mired); and the same for\n"
    "the camera's own white (meta \"camera_rgb\", \"camera_ct\") when the lines carry it.\n"
    "Lines without a true colour are counted and skipped.\n"
    "\n"
    "  --by KEY            a row per value of this meta key, before the row of all lines\n"
    "  --port BLOCK.PORT   the estimate to score when the lines measure several\n"
    "  --json              one JSON text instead of the table\n";

constexpr const char* compare_help =
    "usage: lumenta-host compare A.jsonl B.jsonl [--by KEY]... [--port BLOCK.PORT] [--json]\n"
    "                            [--allow-partial]\n"
    "\n"
    "Scores two runs over the same labelled lines, paired by meta \"scene\" when every\n"
    "labelled line has one, else by cycle: per group and overall the angular error of\n"
    "each, the difference (B - A), the better run (the lower median error) and the\n"
    "two-sided p-value of the Wilcoxon signed-rank test of the paired errors: the chance\n"
    "of a difference at least this clear if neither run were better.\n"
    "\n"
    "  --by KEY            a row per value of this meta key (of A's lines)\n"
    "  --port BLOCK.PORT   the estimate to compare when the lines measure several\n"
    "  --json              one JSON text instead of the table\n"
    "  --allow-partial     compare runs that share fewer than half of their scenes\n"
    "                      (or cycles); without it they are refused\n"
    "\n"
    "Exit status 1 when no line pairs, or too few without --allow-partial.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The arguments of one command, taken from the front.
class Arguments {
public:
    Arguments(int argc, char** argv, int first) : arguments_(argv + first, argv + argc) {}

    bool empty() const { return position_ == arguments_.size(); }
    std::string take() { return arguments_[position_++]; }
    std::string value_of(const std::string& option) {
        if (empty() || arguments_[position_].empty()) {
            throw UsageError(option + " needs a value");
        }
        return take();
    }
    bool asks_for_help() const {
        for (const auto& argument : arguments_) {
            if (argument == "--help" || argument == "-h") {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::string> arguments_;
    std::size_t position_ = 0;
};

int parse_log_level(const std::string& text) {
    std::size_t used = 0;
    try {
        const int level = std::stoi(text, &used);
        if (used == text.size()) {
            return level;
        }
    } catch (const std::logic_error&) {
    }
    throw UsageError("--log-level expects an integer, got \"" + text + "\"");
}

// The value of --input-from-meta, checked.
host::InputFromMeta input_from_meta(Arguments& arguments, const std::string& option) {
    try {
        return host::parse_input_from_meta(arguments.value_of(option));
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
}

int types_command(Arguments arguments) {
    std::vector<std::filesystem::path> plugins;
    bool all = false;
    bool ports = false;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "--plugin") {
            plugins.emplace_back(arguments.value_of(argument));
        } else if (argument == "--all") {
            all = true;
        } else if (argument == "--ports") {
            ports = true;
        } else {
            throw UsageError("types: unknown argument \"" + argument + "\"");
        }
    }
    if (all && !plugins.empty()) {
        throw UsageError("types: --all and --plugin exclude each other");
    }
    if (plugins.empty()) {
        plugins =
            all ? host::installed_plugin_paths() : std::vector<std::filesystem::path>{host::default_plugin_path()};
    }
    return ports ? host::list_type_ports(plugins, std::cout, std::cerr)
                 : host::list_types(plugins, std::cout, std::cerr);
}

// The plug-in of "--plugin PATH", the only argument of the commands that load just one.
std::filesystem::path plugin_argument(Arguments& arguments, const std::string& command) {
    std::filesystem::path plugin = host::default_plugin_path();
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument != "--plugin") {
            throw UsageError(command + ": unknown argument \"" + argument + "\"");
        }
        plugin = arguments.value_of(argument);
    }
    return plugin;
}

int version_command(Arguments arguments) {
    return host::print_versions(plugin_argument(arguments, "--version"), std::cout, std::cerr);
}

int run_command(Arguments arguments) {
    host::RunOptions options;
    std::optional<std::string> pipeline_file;
    bool pstore_given = false;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "--frames") {
            options.frames = arguments.value_of(argument);
        } else if (argument == "--out") {
            options.out = arguments.value_of(argument);
        } else if (argument == "--pstore") {
            options.pstore = arguments.value_of(argument);
            pstore_given = true;
        } else if (argument == "--no-debug-data") {
            options.debug_data = false;
        } else if (argument == "--log-level") {
            options.log_level = parse_log_level(arguments.value_of(argument));
        } else if (argument == "--record") {
            options.record = arguments.value_of(argument);
        } else if (argument == "--stills") {
            options.stills = true;
        } else if (argument == "--temp-pstore") {
            options.temporary_pstore = true;
        } else if (argument == "--strict") {
            options.strict = true;
        } else if (argument == "--report") {
            options.report = arguments.value_of(argument);
        } else if (argument == "--input-from-meta") {
            options.inputs_from_meta.push_back(input_from_meta(arguments, argument));
        } else if (argument.rfind("-", 0) == 0 || pipeline_file) {
            throw UsageError("run: unknown argument \"" + argument + "\"");
        } else {
            pipeline_file = argument;
        }
    }
    if (!pipeline_file) {
        throw UsageError("run: the pipeline file is missing");
    }
    if (options.temporary_pstore && pstore_given) {
        throw UsageError("run: --pstore and --temp-pstore exclude each other");
    }
    options.pipeline_file = *pipeline_file;
    if (!options.report.empty() && (options.out.empty() || options.out == "-")) {
        throw UsageError("run: --report needs the output lines in a file (--out FILE)");
    }
    const int status = host::run_pipeline(options, std::cerr);
    if (!options.report.empty()) {
        const std::string frames = options.frames.empty() || options.frames == "-" ? options.record : options.frames;
        host::report::write_report(
            host::report::run_report_options(options.out, options.pipeline_file, frames, options.report));
        if (options.report != "-") {
            std::cout << "Report: " << options.report << '\n';
        }
    }
    return status;
}

std::uint64_t parse_count(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    try {
        const unsigned long long value = std::stoull(text, &used);
        if (used == text.size() && text.front() != '-') {
            return value;
        }
    } catch (const std::logic_error&) {
    }
    throw UsageError(option + " expects a whole number, got \"" + text + "\"");
}

double parse_seconds(const std::string& text) {
    std::size_t used = 0;
    try {
        const double value = std::stod(text, &used);
        if (used == text.size() && value > 0.0 && std::isfinite(value)) {
            return value;
        }
    } catch (const std::logic_error&) {
    }
    throw UsageError("--seconds expects a positive number, got \"" + text + "\"");
}

host::calibrate::CurveSpan parse_extension(const std::string& text) {
    const std::size_t comma = text.find(',');
    try {
        if (comma != std::string::npos) {
            std::size_t used_low = 0;
            std::size_t used_high = 0;
            const std::string low_text = text.substr(0, comma);
            const std::string high_text = text.substr(comma + 1);
            const double low = std::stod(low_text, &used_low);
            const double high = std::stod(high_text, &used_high);
            if (used_low == low_text.size() && used_high == high_text.size() &&
                low >= host::calibrate::lowest_light_kelvin && low < high &&
                high <= host::calibrate::highest_light_kelvin) {
                return {low, high};
            }
        }
    } catch (const std::logic_error&) {
    }
    throw UsageError("--extend expects two temperatures K1,K2 in kelvin, 1000 <= K1 < K2 <= 100000, got \"" +
                     text + "\"");
}

int calibrate_command(Arguments arguments) {
    host::calibrate::CalibrateOptions options;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "-o") {
            options.curve_out = arguments.value_of(argument);
        } else if (argument == "--pipeline-out") {
            options.pipeline_out = arguments.value_of(argument);
        } else if (argument == "--ct-key") {
            options.ct_key = arguments.value_of(argument);
        } else if (argument == "--report") {
            options.report = arguments.value_of(argument);
        } else if (argument == "--extend") {
            options.extend = parse_extension(arguments.value_of(argument));
        } else if (argument.rfind("-", 0) == 0 && argument != "-") {
            throw UsageError("calibrate: unknown argument \"" + argument + "\"");
        } else {
            options.inputs.push_back(argument);
        }
    }
    if (options.inputs.empty() || options.curve_out.empty()) {
        throw UsageError("calibrate: give at least one INPUT and -o CURVE.json");
    }
    return host::calibrate::run_calibrate(options, std::cout);
}

int tune_command(Arguments arguments) {
    host::TuneOptions options;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "-o") {
            options.out_dir = arguments.value_of(argument);
        } else if (argument == "--block") {
            options.block = arguments.value_of(argument);
        } else if (argument == "--cv") {
            const std::string cv = arguments.value_of(argument);
            if (cv != "group" && cv != "none") {
                throw UsageError("--cv expects group or none, got \"" + cv + "\"");
            }
            options.cross_validate = cv == "group";
        } else if (argument == "--jobs") {
            options.jobs = parse_count(argument, arguments.value_of(argument));
        } else if (argument == "--evaluations") {
            options.evaluations = parse_count(argument, arguments.value_of(argument));
        } else if (argument == "--seconds") {
            options.seconds = parse_seconds(arguments.value_of(argument));
        } else if (argument == "--seed") {
            options.seed = parse_count(argument, arguments.value_of(argument));
        } else if (argument == "--params") {
            options.parameters = arguments.value_of(argument);
        } else if (argument == "--per-sensor") {
            options.per_sensor = true;
        } else if (argument == "--report") {
            options.report = arguments.value_of(argument);
        } else if (argument == "--lux-switch") {
            options.lux_switch = true;
        } else if (argument == "--lux-key") {
            options.lux_key = arguments.value_of(argument);
        } else if (argument == "--input-from-meta") {
            options.inputs_from_meta.push_back(input_from_meta(arguments, argument));
        } else if (argument.rfind("-", 0) == 0) {
            throw UsageError("tune: unknown argument \"" + argument + "\"");
        } else {
            options.sets.push_back(argument);
        }
    }
    if (options.sets.empty() || options.out_dir.empty()) {
        throw UsageError("tune: give at least one SET and -o TUNED_DIR");
    }
    if (options.evaluations && options.seconds) {
        throw UsageError("tune: give --evaluations or --seconds, not both");
    }
    if (options.evaluations && *options.evaluations == 0) {
        throw UsageError("tune: --evaluations must be at least 1");
    }
    return host::run_tune(options, std::cout, std::cerr);
}

// The options score and compare share; true when `argument` was one of them.
bool take_score_option(const std::string& argument, Arguments& arguments, std::vector<std::string>& by,
                       std::string& port, bool& json) {
    if (argument == "--by") {
        by.push_back(arguments.value_of(argument));
    } else if (argument == "--port") {
        port = arguments.value_of(argument);
    } else if (argument == "--json") {
        json = true;
    } else {
        return false;
    }
    return true;
}

void check_group_keys(const std::vector<std::string>& by) {
    try {
        host::check_group_keys(by);
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
}

int score_command(Arguments arguments) {
    host::ScoreOptions options;
    std::vector<std::string> files;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (!take_score_option(argument, arguments, options.by, options.port, options.json)) {
            if (argument.rfind("-", 0) == 0 || !files.empty()) {
                throw UsageError("score: unknown argument \"" + argument + "\"");
            }
            files.push_back(argument);
        }
    }
    if (files.empty()) {
        throw UsageError("score: the output file is missing");
    }
    check_group_keys(options.by);
    options.file = files[0];
    return host::score_run_file(options, std::cout, std::cerr);
}

int compare_command(Arguments arguments) {
    host::CompareOptions options;
    std::vector<std::string> files;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "--allow-partial") {
            options.allow_partial = true;
        } else if (!take_score_option(argument, arguments, options.by, options.port, options.json)) {
            if (argument.rfind("-", 0) == 0 || files.size() == 2) {
                throw UsageError("compare: unknown argument \"" + argument + "\"");
            }
            files.push_back(argument);
        }
    }
    if (files.size() != 2) {
        throw UsageError("compare: two output files are needed");
    }
    check_group_keys(options.by);
    options.a = files[0];
    options.b = files[1];
    return host::compare_run_files(options, std::cout, std::cerr);
}

int demo_command(Arguments arguments) {
    std::filesystem::path out_dir = "demo-out";
    std::filesystem::path report_file;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "--out-dir") {
            out_dir = arguments.value_of(argument);
        } else if (argument == "--report") {
            report_file = arguments.value_of(argument);
        } else {
            throw UsageError("demo: unknown argument \"" + argument + "\"");
        }
    }
    return host::run_demo(out_dir, std::cout, std::cerr, report_file);
}

std::uint64_t parse_cycle(const std::string& text) {
    std::size_t used = 0;
    try {
        if (!text.empty() && text[0] != '-') {
            const unsigned long long cycle = std::stoull(text, &used);
            if (used == text.size()) {
                return cycle;
            }
        }
    } catch (const std::logic_error&) {
    }
    throw UsageError("--cycle expects a cycle number, got \"" + text + "\"");
}

int report_command(Arguments arguments) {
    host::report::ReportOptions options;
    while (!arguments.empty()) {
        const std::string argument = arguments.take();
        if (argument == "--pipeline") {
            options.pipeline = arguments.value_of(argument);
        } else if (argument == "--frames") {
            options.frames = arguments.value_of(argument);
        } else if (argument == "--curve") {
            options.curve = arguments.value_of(argument);
        } else if (argument == "--scene") {
            options.scenes.push_back(arguments.value_of(argument));
        } else if (argument == "--cycle") {
            options.cycles.push_back(parse_cycle(arguments.value_of(argument)));
        } else if (argument == "--by") {
            options.by = arguments.value_of(argument);
        } else if (argument == "-o") {
            options.out = arguments.value_of(argument);
        } else if (argument.rfind("-", 0) == 0 || !options.output_lines.empty()) {
            throw UsageError("report: unknown argument \"" + argument + "\"");
        } else {
            options.output_lines = argument;
        }
    }
    if (options.output_lines.empty()) {
        throw UsageError("report: the output lines file is missing");
    }
    if (options.out.empty()) {
        throw UsageError("report: -o FILE is missing");
    }
    host::report::write_report(options);
    if (options.out != "-") {  // the page itself is on standard output
        std::cout << "Report: " << options.out << '\n';
    }
    return 0;
}

int dispatch(int argc, char** argv) {
    if (argc < 2) {
        throw UsageError("a command is missing");
    }
    const std::string command = argv[1];
    Arguments arguments(argc, argv, 2);
    if (command == "--help" || command == "-h") {
        std::cout << main_help;
        return 0;
    }
    if (command == "--version") {
        return version_command(arguments);
    }
    if (command == "types") {
        if (arguments.asks_for_help()) {
            std::cout << types_help;
            return 0;
        }
        return types_command(arguments);
    }
    if (command == "run") {
        if (arguments.asks_for_help()) {
            std::cout << run_help;
            return 0;
        }
        return run_command(arguments);
    }
    if (command == "score") {
        if (arguments.asks_for_help()) {
            std::cout << score_help;
            return 0;
        }
        return score_command(arguments);
    }
    if (command == "compare") {
        if (arguments.asks_for_help()) {
            std::cout << compare_help;
            return 0;
        }
        return compare_command(arguments);
    }
    if (command == "demo") {
        if (arguments.asks_for_help()) {
            std::cout << demo_help;
            return 0;
        }
        return demo_command(arguments);
    }
    if (command == "calibrate") {
        if (arguments.asks_for_help()) {
            std::cout << calibrate_help;
            return 0;
        }
        return calibrate_command(arguments);
    }
    if (command == "tune") {
        if (arguments.asks_for_help()) {
            std::cout << tune_help;
            return 0;
        }
        return tune_command(arguments);
    }
    if (command == "report") {
        if (arguments.asks_for_help()) {
            std::cout << report_help;
            return 0;
        }
        return report_command(arguments);
    }
    if (command == "stats" || command == "render") {
        const std::vector<std::string> words(argv + 2, argv + argc);
        try {
            return host::images::run_image_command(command, words, std::cout, std::cerr);
        } catch (const host::images::ImageUsageError& error) {
            throw UsageError(error.what());
        }
    }
    throw UsageError("unknown command \"" + command + "\"");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return dispatch(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "lumenta-host: " << error.what() << "\n(lumenta-host --help and lumenta-host <command> --help "
                     "describe the usage)\n";
        return exit_usage;
    } catch (const std::exception& error) {
        host::print_error(std::cerr, error.what());
        return 1;
    }
}
