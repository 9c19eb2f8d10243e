// lumenta-host: lists a plug-in's block types, runs pipelines of blocks from JSON files, and
// runs the demo. Each command declares its command line beside its options; this file picks
// the command and maps every error to the exit status.
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/usage_error.h"
#include "calibrate/calibrate_command.h"
#include "demo/demo.h"
#include "demo/types_command.h"
#include "images/image_commands.h"
#include "report/report_writer.h"
#include "run/plugin_path.h"
#include "run/run_command.h"
#include "run/version.h"
#include "score/compare_command.h"
#include "score/score_command.h"
#include "tune/tune_command.h"

namespace {

using host::CommandLine;
using host::UsageError;
using Words = std::vector<std::string>;

// Returned when the command line is at fault, including a missing command; other errors give 1.
constexpr int exit_usage = 2;

// Parses the words into the command line; false when they ask for its help, which then goes
// to standard output.
bool parsed(CommandLine& line, const Words& words) {
    if (line.parse(words)) {
        return true;
    }
    // Help that was asked for counts as success, so callers return 0 on false. The help for a
    // missing command goes to standard error instead.
    std::cout << line.help();
    return false;
}

// The handlers share one sequence: bind the options to a command line, parse, check what the
// parser cannot, then do the work. `options` is declared before `line` because the line is
// declared into it. A UsageError from the checks ends in status 2.
int types_command(const Words& words) {
    host::TypesOptions options;
    CommandLine line = host::types_command_line(options);
    if (!parsed(line, words)) {
        return 0;
    }
    if (options.all && !options.plugins.empty()) {
        throw UsageError("types: --all and --plugin exclude each other");
    }
    // After this the list is what the calls below work on: the given plug-ins, all installed ones
    // with --all, or the default one alone.
    if (options.plugins.empty()) {
        options.plugins = options.all ? host::installed_plugin_paths()
                                      : std::vector<std::filesystem::path>{host::default_plugin_path()};
    }
    if (options.ports) {
        host::list_type_ports(options.plugins, std::cout);
    } else {
        host::list_types(options.plugins, std::cout);
    }
    return 0;
}

// `plugin` stays an empty path when none is given and is passed on like that.
int version_command(const Words& words) {
    std::filesystem::path plugin;
    CommandLine line = host::version_command_line(plugin);
    if (!parsed(line, words)) {
        return 0;
    }
    host::print_versions(plugin, std::cout);
    return 0;
}

// Runs the pipeline and, if asked, builds the report from the files the run leaves behind. All
// option checks come first, so a wrong combination is refused before the run starts.
int run_command(const Words& words) {
    host::RunArguments arguments;
    CommandLine line = host::run_command_line(arguments);
    if (!parsed(line, words)) {
        return 0;
    }
    const host::RunOptions& options = arguments.options;
    if (options.pipeline_file.empty()) {
        throw UsageError("run: the pipeline file is missing");
    }
    if (options.temporary_pstore && arguments.pstore_given) {
        throw UsageError("run: --pstore and --temp-pstore exclude each other");
    }
    // The report is made from the output file once the run is over, so the lines must have gone to
    // a named file; both no --out and "-" are refused.
    if (!options.report.empty() && (options.out.empty() || options.out == "-")) {
        throw UsageError("run: --report needs the output lines in a file (--out FILE)");
    }
    // The status is kept rather than acted on: a report is still written after a nonzero status,
    // and that status is returned. An exception from the run skips the report.
    const int status = host::run_pipeline(options, std::cerr);
    if (!options.report.empty()) {
        // Without a named frames file the report gets the record path in its place: --frames
        // a.jsonl gives a.jsonl, while "-" gives whatever `record` holds.
        const std::string frames = options.frames.empty() || options.frames == "-" ? options.record : options.frames;
        host::report::write_report(
            host::report::run_report_options(options.out, options.pipeline_file, frames, options.report));
        // With "-" the notice would end up on the same stream as the page.
        if (options.report != "-") {
            std::cout << "Report: " << options.report << '\n';
        }
    }
    return status;
}

// Both an input and the curve's output path are required. Unlike most handlers here, this one
// passes on the status its worker returns.
int calibrate_command(const Words& words) {
    host::calibrate::CalibrateOptions options;
    CommandLine line = host::calibrate::calibrate_command_line(options);
    if (!parsed(line, words)) {
        return 0;
    }
    if (options.inputs.empty() || options.curve_out.empty()) {
        throw UsageError("calibrate: give at least one INPUT and -o CURVE.json");
    }
    return host::calibrate::run_calibrate(options, std::cout);
}

int tune_command(const Words& words) {
    host::TuneOptions options;
    CommandLine line = host::tune_command_line(options);
    if (!parsed(line, words)) {
        return 0;
    }
    if (options.sets.empty() || options.out_dir.empty()) {
        throw UsageError("tune: give at least one SET and -o TUNED_DIR");
    }
    // Both limits are optional and giving neither is accepted; only the combination is refused.
    if (options.evaluations && options.seconds) {
        throw UsageError("tune: give --evaluations or --seconds, not both");
    }
    // Being optional, an explicit 0 can be told from an option that was not given, and only the
    // former is refused.
    if (options.evaluations && *options.evaluations == 0) {
        throw UsageError("tune: --evaluations must be at least 1");
    }
    host::run_tune(options, std::cout, std::cerr);
    return 0;
}

// Turns the library's std::invalid_argument into a UsageError, so that a bad key ends in status 2
// instead of 1. The host:: qualifier is essential: without it the function would call itself.
void check_group_keys(const std::vector<std::string>& by) {
    try {
        host::check_group_keys(by);
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
}

int score_command(const Words& words) {
    host::ScoreOptions options;
    CommandLine line = host::score_command_line(options);
    if (!parsed(line, words)) {
        return 0;
    }
    if (options.file.empty()) {
        throw UsageError("score: the output file is missing");
    }
    // Checked before the output file is read, so a mistyped key is reported even when the file is
    // missing.
    check_group_keys(options.by);
    host::score_run_file(options, std::cout);
    return 0;
}

int compare_command(const Words& words) {
    host::CompareOptions options;
    CommandLine line = host::compare_command_line(options);
    if (!parsed(line, words)) {
        return 0;
    }
    // Both files must be given; one alone is a usage error.
    if (options.a.empty() || options.b.empty()) {
        throw UsageError("compare: two output files are needed");
    }
    check_group_keys(options.by);
    host::compare_run_files(options, std::cout);
    return 0;
}

// Has no required arguments, so nothing is checked between parsing and running, and the demo's own
// status is returned.
int demo_command(const Words& words) {
    host::DemoOptions options;
    CommandLine line = host::demo_command_line(options);
    if (!parsed(line, words)) {
        return 0;
    }
    return host::run_demo(options.out_dir, std::cout, std::cerr, options.report_file);
}

int report_command(const Words& words) {
    host::report::ReportOptions options;
    CommandLine line = host::report::report_command_line(options);
    if (!parsed(line, words)) {
        return 0;
    }
    if (options.output_lines.empty()) {
        throw UsageError("report: the output lines file is missing");
    }
    // "-" passes this test and stands for standard output; only a missing -o is refused.
    if (options.out.empty()) {
        throw UsageError("report: -o FILE is missing");
    }
    host::report::write_report(options);
    if (options.out != "-") {  // the page itself is on standard output
        std::cout << "Report: " << options.out << '\n';
    }
    return 0;
}

struct Command {
    const char* name;
    const char* summary;
    // Returns the exit status, and reports errors by throwing, which main turns into a message and
    // a status.
    std::function<int(const Words&)> run;
    bool errors_named = false;  // its errors read "lumenta-host: NAME: ...", not "lumenta-host: ..."
};

// The single table behind the help, the dispatch and the name suggestions; a command added here
// appears in all three. It is built on the first call and then shared.
const std::vector<Command>& commands() {
    const auto image_command = [](const char* name) {
        // The inner lambda captures the name by value. It is a pointer to a string literal, so it
        // stays valid in the static table.
        return [name](const Words& words) { return host::images::run_image_command(name, words, std::cout, std::cerr); };
    };
    static const std::vector<Command> all = {
        {"types", "list the block types the plug-ins register", types_command},
        {"run", "build a pipeline from its JSON file and run it cycle by cycle", run_command},
        {"demo", "run the example pipeline over the synthetic scene and summarise it", demo_command, true},
        {"calibrate", "fit a sensor's white-point curve to grey-card shots, and a starting tuning", calibrate_command},
        {"tune", "fit the AWB's light sources to labelled stills, cross-validated", tune_command, true},
        {"score", "the accuracy of a run from its output lines", score_command},
        {"compare", "the accuracy of two runs side by side, and which is better", compare_command},
        {"report", "write an HTML page of a run's output lines", report_command},
        {"stats", "turn images into frame lines of block statistics, one still a line", image_command("stats")},
        {"render", "write an image white-balanced as a PNG", image_command("render")},
    };
    return all;
}

std::string main_help() {
    std::string text = "usage: lumenta-host <command> [options]\n\ncommands:\n";
    for (const Command& command : commands()) {
        // Pads the name to ten columns: "run" gets seven spaces, "calibrate" one. Names must not
        // exceed ten characters, or the unsigned subtraction wraps and constructing the string
        // throws.
        text += "  " + std::string(command.name) + std::string(10 - std::string(command.name).size(), ' ') +
                command.summary + "\n";
    }
    return text + "\n"
                  "lumenta-host <command> --help (or lumenta-host help <command>) describes each command;\n"
                  "lumenta-host --version (-V) [--plugin PATH] prints the version of the host and of the plug-in.\n";
}

// Runs `command` on `words`; `error_context` becomes what the errors of the command that runs
// start with.
int dispatch(const std::string& command, const Words& words, std::string& error_context) {
    if (command == "--help" || command == "-h") {
        std::cout << main_help();
        return 0;
    }
    if (command == "--version" || command == "-V") {
        // The remaining words are parsed as the version command's own options, so --plugin works
        // after --version.
        return version_command(words);
    }
    if (command == "help") {
        if (words.empty()) {
            std::cout << main_help();
            return 0;
        }
        // "help run" becomes "run --help", and further words are dropped. "help help" also ends:
        // it turns into "help" with --help, then into --help itself, which prints the main help.
        return dispatch(words.front(), {"--help"}, error_context);
    }
    // Filled while searching, so it holds every name by the time no command has matched, which is
    // when the suggestion needs it.
    std::vector<std::string> names;
    for (const Command& known : commands()) {
        if (command == known.name) {
            // Set before the command runs, since an exception leaves no later chance. The string
            // belongs to main, which reads it in its handler.
            error_context = known.errors_named ? command + ": " : "";
            return known.run(words);
        }
        names.push_back(known.name);
    }
    const std::string nearest = host::nearest_name(command, names);
    // An empty `nearest` means no suggestion, and the question is then left out.
    throw UsageError("unknown command \"" + command + "\"" + (nearest.empty() ? "" : " (did you mean " + nearest + "?)"));
}

}  // namespace

// The one place that maps an error to the exit status: wrong usage 2, any other error 1.
int main(int argc, char** argv) {
    // Declared outside the try block so that the handlers can still read it.
    std::string error_context;
    try {
        if (argc < 2) {
            std::cerr << "lumenta-host: a command is missing\n\n" << main_help();
            return exit_usage;
        }
        // With only a command given, argc is 2 and both pointers are equal, so the word list is
        // empty.
        return dispatch(argv[1], Words(argv + 2, argv + argc), error_context);
    } catch (const UsageError& error) {
        // The context is left out here, as the usage errors thrown by the handlers above already
        // begin with their command's name.
        std::cerr << "lumenta-host: " << error.what() << "\n(lumenta-host --help and lumenta-host <command> --help "
                     "describe the usage)\n";
        return exit_usage;
    } catch (const std::exception& error) {
        // A failing demo reads "lumenta-host: demo: ..." because its table entry sets
        // `errors_named`. For stats the context is empty, and run_stats puts "stats: " into its
        // final message itself.
        std::cerr << "lumenta-host: " << error_context << error.what() << '\n';
        return 1;
    }
}
