// The command line of "tune": the labelled sets and the options of the fit.
#include <CLI/CLI.hpp>

#include <cmath>

#include "base/number_text.h"
#include "base/usage_error.h"
#include "tune/tune_command.h"

namespace host {

namespace {

// Accepts only a number above 0: "0.5" gives 0.5, while "0", "-5" and text from which
// finite_number_of gets no value all end in the same usage error, which quotes the text as given.
double seconds_of(const std::string& text) {
    const std::optional<double> value = finite_number_of(text);
    if (value && *value > 0.0) {
        return *value;
    }
    throw UsageError("--seconds expects a positive number, got \"" + text + "\"");
}

}  // namespace

// Each option is bound to a field of `options` by reference, either directly or through a lambda
// that captures it, so `options` must outlive the returned CommandLine and stay in place until
// parsing is done. Options that are not given leave their field at the default from TuneOptions.
CommandLine tune_command_line(TuneOptions& options) {
    CommandLine line("tune", "SET...",
                     "Fits the light sources of an AWB block to labelled stills through the plug-in itself\n"
                     "(each still judged as run --stills judges it), holding out one meta.group at a time,\n"
                     "then fits all stills. Writes TUNED_DIR/<set>/pipeline.json per set, parameters.json\n"
                     "and tune-report.json, and prints the held-out errors before and after. docs/tuning.md\n"
                     "describes the parameter file and the method.\n"
                     "\n"
                     "  SET               a folder with pipeline.json, stills.jsonl and optionally curve.json,\n"
                     "                    or the paths PIPELINE FRAMES [CURVE]");
    CLI::App& app = line.app();
    app.add_option("sets", options.sets, "the labelled sets");
    // There is no default folder: out_dir stays an empty path unless -o is given.
    add_value_option(
        app, "-o", [&options](const std::string& folder) { options.out_dir = folder; }, "TUNED_DIR",
        "where the files go: filled beside it and swapped in whole at the\n"
        "end; an existing folder must hold an earlier tune or be empty");
    add_text_option(app, "--block", options.block, "NAME", "the AWB block to tune (default: awb)");
    add_value_option(
        app, "--cv",
        [&options](const std::string& cv) {
            // Both words are checked before the assignment below, which would otherwise turn a
            // misspelling such as "Group" into false and silently switch cross-validation off.
            if (cv != "group" && cv != "none") {
                throw UsageError("--cv expects group or none, got \"" + cv + "\"");
            }
            options.cross_validate = cv == "group";
        },
        "group|none", "leave one group out (default), or fit all stills only");
    add_value_option(
        app, "--jobs", [&options](const std::string& text) { options.jobs = whole_number_option("--jobs", text); }, "N",
        "threads (default: all hardware threads); results do not depend on it");
    // The field is an optional, so leaving the option out stays distinct from giving a number;
    // only a filled value overrides the parameter file's evaluations.
    add_value_option(
        app, "--evaluations",
        [&options](const std::string& text) { options.evaluations = whole_number_option("--evaluations", text); }, "N",
        "evaluations per fit, shared by its starts (default: the parameter file's)");
    // This fills options.seconds and leaves options.evaluations alone, so giving both options sets
    // both fields.
    add_value_option(
        app, "--seconds", [&options](const std::string& text) { options.seconds = seconds_of(text); }, "S",
        "time per fit instead (results then depend on the machine)");
    add_value_option(
        app, "--seed", [&options](const std::string& text) { options.seed = whole_number_option("--seed", text); }, "S",
        "seed of the random start points (default: 1)");
    add_value_option(
        app, "--params", [&options](const std::string& file) { options.parameters = file; }, "FILE",
        "what to fit (default: weights per knot, one shared spread and offset)");
    add_switch(app, "--per-sensor", options.per_sensor, "refine each set alone, pulled towards the shared fit");
    add_value_option(
        app, "--report", [&options](const std::string& file) { options.report = file; }, "FILE",
        "also write an HTML page of the held-out errors per group and the\n"
        "fitted light sources against colour temperature");
    // This option collects values: each PORT=KEY is parsed by input_from_meta_of and appended, so
    // the list keeps the order of the command line. Nothing here merges or refuses two entries for
    // the same port.
    add_values_option(
        app, "--input-from-meta",
        [&options](const std::string& text) { options.inputs_from_meta.push_back(input_from_meta_of(text)); },
        "PORT=KEY", "feed the in-port PORT from each still's meta[KEY], as run does");
    add_switch(app, "--lux-switch", options.lux_switch,
               "fit the indoor set to the stills below a lux threshold and the outdoor\n"
               "set to the others, and the threshold; the pipelines get a LuxModeSwitch");
    // This only replaces the key's name. Given without --lux-switch it leaves lux_switch false.
    add_text_option(app, "--lux-key", options.lux_key, "KEY", "the meta key of each still's lux (default: lux)");
    return line;
}

}  // namespace host
