// The command line of "run": its operand and options with their help.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <optional>

#include "base/number_text.h"
#include "base/usage_error.h"
#include "run/run_options.h"

namespace host {

namespace {

// The text is parsed as 64 bits first, so that a number too large for int is refused instead of
// being cut down by the cast: with a 32-bit int, "3000000000" parses but exceeds 2147483647 and
// ends in the usage error, as does text that is no integer.
int log_level_of(const std::string& text) {
    const std::optional<std::int64_t> level = integer_of(text);
    if (level && *level >= std::numeric_limits<int>::min() && *level <= std::numeric_limits<int>::max()) {
        return int(*level);
    }
    throw UsageError("--log-level expects an integer, got \"" + text + "\"");
}

}  // namespace

// The callbacks below keep references to `arguments` and its options, so `arguments` must stay
// alive and in place for as long as the returned command line can be parsed.
CommandLine run_command_line(RunArguments& arguments) {
    RunOptions& options = arguments.options;
    // The statuses in this help repeat the constants of run_command.h and the 128 + signal number
    // rule (SIGINT is 2, so 130; SIGTERM is 15, so 143); a change there has to be made here as
    // well.
    CommandLine line(
        "run", "PIPELINE.json",
        "Builds the pipeline, runs one cycle per frame line, destroys the blocks and writes\n"
        "one JSON line per stage and cycle. Errors of the blocks are in the lines; at the end\n"
        "a summary of them goes to standard error. SIGINT or SIGTERM ends the run after the\n"
        "current cycle, with the destroy stage; a second one ends it at once.",
        "Exit status:\n"
        "  0    every cycle ran without an error\n"
        "  1    the pipeline could not be built, a frame line was malformed, or a block\n"
        "       operation (create, reconfigure, run) failed\n"
        "  2    wrong usage\n"
        "  130  ended by SIGINT, 143 by SIGTERM\n"
        "  141  standard output was closed by its reader\n");
    CLI::App& app = line.app();
    // A name without leading dashes makes this a positional operand in CLI11.
    app.add_option_function<std::string>(
        "pipeline", [&options](const std::string& file) { options.pipeline_file = file; }, "the pipeline's JSON file");
    // The field stays empty without this option, and open_frames takes an empty string as the sign
    // to use the pipeline's "source".
    add_text_option(app, "--frames", options.frames, "FILE|-",
                    "recorded frame lines, JSON lines (\"-\": standard input; a\n"
                    "FIFO is read as a stream too);\n"
                    "without it the pipeline's \"source\" makes the frames");
    add_text_option(app, "--out", options.out, "FILE|-",
                    "where the output lines go (default: standard output); a file\n"
                    "is written beside its name and replaces it when the run ends;\n"
                    "a device, FIFO or socket is written in place");
    // The path alone cannot tell an explicit "--pstore pstore" from the default, so the callback
    // also sets `pstore_given`.
    add_value_option(
        app, "--pstore",
        [&arguments](const std::string& folder) {
            arguments.options.pstore = folder;
            arguments.pstore_given = true;
        },
        "DIR", "directory of the persistent store (default: ./pstore)");
    // When this is set, RunStore uses the temporary folder and does not look at `pstore`.
    add_switch(app, "--temp-pstore", options.temporary_pstore,
               "a fresh, empty store in a temporary folder, removed at the end");
    // The field starts as true and the flag turns it off, hence a callback that stores false.
    app.add_flag_callback(
        "--no-debug-data", [&options] { options.debug_data = false; }, "start with the debug-data store switched off");
    // The default in the help is the initial value of RunOptions::log_level written out by hand;
    // keep the two equal.
    add_value_option(
        app, "--log-level", [&options](const std::string& text) { options.log_level = log_level_of(text); }, "N",
        "highest log level printed on standard error (default: 2)");
    add_text_option(app, "--record", options.record, "FILE", "write the frame lines that were fed, for an exact replay");
    add_switch(app, "--strict", options.strict,
               "a configuration key that a block does not read is an error\n"
               "(without it, a warning)");
    add_text_option(app, "--report", options.report, "FILE",
                    "then write the HTML report of the run (needs --out FILE)");
    // Each occurrence appends one entry, so repeated options add up in the order given instead of
    // replacing each other.
    add_values_option(
        app, "--input-from-meta",
        [&options](const std::string& text) { options.inputs_from_meta.push_back(input_from_meta_of(text)); },
        "PORT=KEY",
        "a line with \"meta\" and no value for the in-port PORT (block.port)\n"
        "gets meta[KEY] there, in the port's JSON form, e.g. lux.lux_in=lux\n"
        "(repeatable); a meta without KEY is an error of that line; lines\n"
        "without \"meta\" (a prefix) are left as they are");
    // With this, run_pipeline opens the store as a snapshot and calls run_stills in place of
    // run_cycles.
    add_switch(app, "--stills", options.stills,
               "judge every line with a \"truth\" on its own: as a fresh pipeline\n"
               "gives it after the lines before the first labelled one (the\n"
               "prefix); the persistent store is read, never written");
    return line;
}

}  // namespace host
