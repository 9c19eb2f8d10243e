// The command lines of "score" and "compare": their operands and the options they share.
#include <CLI/CLI.hpp>

#include "score/compare_command.h"
#include "score/score_command.h"

namespace host {

namespace {

// Builds the command lines of the two commands, each with its help text, its file operands and
// three options declared by one shared helper. The operands are bound to fields of the caller's
// options object and are filled in when the command line is parsed, so that object must outlive
// the returned CommandLine.
void add_shared_options(CLI::App& app, std::vector<std::string>& by, std::string& port, bool& json,
                        const std::string& by_help, const std::string& port_help) {
    add_texts_option(app, "--by", by, "KEY", by_help);
    add_text_option(app, "--port", port, "BLOCK.PORT", port_help);
    add_switch(app, "--json", json, "one JSON text instead of the table");
}

}  // namespace

CommandLine score_command_line(ScoreOptions& options) {
    CommandLine line("score", "OUT.jsonl",
                     "Scores the white-balance estimates of a run's output lines against their truth:\n"
                     "count, median, mean, 90th and 95th percentile, worst and the shares under 1, 2 and\n"
                     "3 degrees of the angular error; the same in mired where the truth and the light\n"
                     "sources give colour temperatures (shares under 10, 20, 30 mired); and the same for\n"
                     "the camera's own white (meta \"camera_rgb\", \"camera_ct\") when the lines carry it.\n"
                     "Lines without a true colour are counted and skipped.");
    // A name without leading dashes makes this a positional operand in CLI11.
    line.app().add_option("file", options.file, "the run's output lines");
    // The help texts differ per command because score groups a run by its own lines, while compare
    // takes the groups from run A.
    add_shared_options(line.app(), options.by, options.port, options.json,
                       "a row per value of this meta key, before the row of all lines",
                       "the estimate to score when the lines measure several");
    return line;
}

CommandLine compare_command_line(CompareOptions& options) {
    CommandLine line("compare", "A.jsonl B.jsonl",
                     "Scores two runs over the same labelled lines, paired by meta \"scene\" when every\n"
                     "labelled line has one, else by cycle: per group and overall the angular error of\n"
                     "each, the difference (B - A), the better run (the lower median error) and the\n"
                     "two-sided p-value of the Wilcoxon signed-rank test of the paired errors: the chance\n"
                     "of a difference at least this clear if neither run were better.",
                     "Exit status 1 when no line pairs, or too few without --allow-partial.\n");
    // Positional operands are filled in the order they are declared, so a must come before b.
    // Swapping them would exchange the runs called A and B in the result and turn the sign of the
    // difference.
    line.app().add_option("a", options.a, "the first run's output lines");
    line.app().add_option("b", options.b, "the second run's output lines");
    add_shared_options(line.app(), options.by, options.port, options.json,
                       "a row per value of this meta key (of A's lines)",
                       "the estimate to compare when the lines measure several");
    // This switch belongs to compare alone, as score has no second run to share lines with, and is
    // therefore kept out of the shared helper.
    add_switch(line.app(), "--allow-partial", options.allow_partial,
               "compare runs that share fewer than half of their scenes\n"
               "(or cycles); without it they are refused");
    return line;
}

}  // namespace host
