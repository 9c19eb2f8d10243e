// The command line of "report": the run's files, the frames to draw and the page to write.
#include <CLI/CLI.hpp>

#include "base/number_text.h"
#include "base/usage_error.h"
#include "report_writer.h"

namespace host::report {

// Binds the arguments of the command to the fields of `options` and returns the parser without
// running it. The lambdas and the positional argument hold references into `options`, so it must
// outlive the returned object, and its fields change only once a command line is parsed. Files are
// not opened here; write_report does that later.
CommandLine report_command_line(ReportOptions& options) {
    CommandLine line("report", "OUT.jsonl",
                     "Writes one self-contained HTML page of a run: its scores, the chromaticity plane with the\n"
                     "likelihood map, light sources and the estimate's trail, chosen frames' blocks, the run over\n"
                     "time and the scenes. docs/report.md explains each figure.");
    CLI::App& app = line.app();
    app.add_option("output_lines", options.output_lines, "the run's output lines");
    // Goes through a lambda because the field is a filesystem path, not a string; write_report
    // takes its parent folder to look for the curve.
    add_value_option(
        app, "--pipeline", [&options](const std::string& file) { options.pipeline = file; }, "P.json",
        "the run's pipeline: light-source sets, and the map from the block\n"
        "itself when the run published no debug data");
    add_text_option(app, "--frames", options.frames, "F.jsonl",
                    "the frame lines the run was fed: blocks of chosen frames, modes,\n"
                    "reconfigurations");
    // Left empty, this makes write_report try the default file, which it skips silently when
    // absent.
    add_text_option(app, "--curve", options.curve, "C.json",
                    "a white-point curve (\"ct\", \"r_over_g\", \"b_over_g\"; default: curve.json\n"
                    "beside the pipeline); the plane is then drawn along it as well");
    add_texts_option(app, "--scene", options.scenes, "ID", "draw the frame of this scene's worst line (repeatable)");
    // Each use appends one number. chosen_cycles puts these after the --scene frames and drops
    // repeats, so scene cycle 7 with --cycle 7 gives one frame.
    add_values_option(
        app, "--cycle", [&options](const std::string& text) { options.cycles.push_back(whole_number_option("--cycle", text, "a cycle number")); }, "N",
                     "draw the frame of this cycle (repeatable); without --scene and\n"
                     "--cycle, the worst lines of the three worst scenes");
    add_text_option(app, "--by", options.by, "KEY", "group the summary by this meta key (default: phase, else group)");
    add_text_option(app, "-o", options.out, "FILE", "the HTML file to write (\"-\": standard output)");
    return line;
}

}  // namespace host::report
