// The "compare" command: two runs' scores side by side, which is better and how sure that is.
#include "score/compare_command.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "base/file_kind.h"
#include "run/output_writer.h"
#include "score/output_lines_reader.h"
#include "score/score_table.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// Compares two runs by reading both files into scored lines, pairing them with compare_runs and
// writing the result as a table or as one JSON text. compare_run_files drives the whole path, and
// the check for unrelated runs sits between pairing and printing, so a refused comparison writes
// nothing to `out`. Both output forms read the same RunComparison and change nothing in it. The
// table also needs a last row that covers all pairs, because the closing verdict is taken from it.
std::string row_label(const GroupComparison& row) { return row.key.empty() ? row.value : row.key + "=" + row.value; }

// Small values switch to scientific notation, since three decimals would show them as 0.000:
// 0.0004 becomes "4.0e-04", while 0.0312 becomes "0.031".
std::string p_text(double p) {
    char text[32];
    std::snprintf(text, sizeof text, p < 0.001 ? "%.1e" : "%.3f", p);
    return text;
}

// Both bounds are exclusive: p = 0.01 is already only "unlikely", and p = 0.05 "could well be
// noise".
std::string how_sure(double p) {
    if (p < 0.01) {
        return "very unlikely to be noise";
    }
    return p < 0.05 ? "unlikely to be noise" : "could well be noise";
}

void print_row(const GroupComparison& row, std::size_t width, std::ostream& out) {
    out << padded(row_label(row), width, true) << padded(std::to_string(row.test.pairs), 7);
    // The order must match the headings in print_comparison. Each "B - A" is the difference of the
    // two figures before it, so a negative one means that B's error is smaller.
    for (const double figure : {row.a.median, row.b.median, row.b.median - row.a.median, row.a.mean, row.b.mean,
                                row.b.mean - row.a.mean}) {
        out << padded(figure_text(figure, 2), 9);
    }
    // B's wins come before A's, as in the headings "B won" and "A won".
    out << padded(row.better, 9) << padded(std::to_string(row.test.b_better), 9)
        << padded(std::to_string(row.test.a_better), 9) << padded(p_text(row.test.p_value), 10) << '\n';
}

void print_verdict(const GroupComparison& all, std::ostream& out) {
    // Without pairs there are no medians to quote, so this case ends before any figure is
    // formatted.
    if (all.test.pairs == 0) {
        out << "no labelled line was measured in both runs\n";
        return;
    }
    if (all.better == "neither") {
        out << "overall: neither is better (equal medians)";
    } else {
        // The winner's median is printed first whichever run it is. Any value other than "neither"
        // and "B" is treated as A here.
        const bool b_better = all.better == "B";
        out << "overall: " << all.better << " is better: median " << figure_text(b_better ? all.b.median : all.a.median, 2)
            << " degrees against " << figure_text(b_better ? all.a.median : all.b.median, 2);
    }
    out << "; B's error is smaller on " << all.test.b_better << " of " << all.test.pairs << " lines, larger on "
        << all.test.a_better << "; p = " << p_text(all.test.p_value) << " (Wilcoxon signed-rank): "
        << how_sure(all.test.p_value) << '\n';
}

// Runs sharing fewer than half of either one's lines are not two runs of one data set.
void refuse_unrelated_runs(const RunComparison& comparison, const CompareOptions& options) {
    const std::string unit = comparison.by_scene ? "scenes" : "cycles";
    const std::string counts = std::to_string(comparison.pairs) + " " + unit + " in common, " +
                               std::to_string(comparison.only_a) + " only in " + options.a + ", " +
                               std::to_string(comparison.only_b) + " only in " + options.b;
    // No pairs at all is an error even with --allow-partial, which lifts only the check on the
    // shared fraction.
    if (comparison.pairs == 0) {
        throw std::runtime_error("nothing to compare: no measured labelled line pairs (" + counts + ")");
    }
    // The totals of each run are its paired lines plus those found only in it.
    const std::size_t a = comparison.pairs + comparison.only_a;
    const std::size_t b = comparison.pairs + comparison.only_b;
    // Doubling the pairs avoids a rounded integer half. With 40 pairs, 10 only in A and 50 only in
    // B the totals are 50 and 90: 80 is enough for A but below 90, so the runs are refused.
    // Exactly half is accepted.
    if (!options.allow_partial && (2 * comparison.pairs < a || 2 * comparison.pairs < b)) {
        throw std::runtime_error("the runs share fewer than half of their " + unit + " (" + counts +
                                 "): not runs of one data set; --allow-partial compares them anyway");
    }
}

// JSON has no NaN, so a figure that could not be computed is written as null.
ordered_json figure_json(double value) { return std::isnan(value) ? ordered_json() : ordered_json(value); }

}  // namespace

void print_comparison(const RunComparison& comparison, std::ostream& out) {
    out << "paired by " << (comparison.by_scene ? "scene" : "cycle") << ": " << comparison.pairs << " pairs ("
        << comparison.only_a << " only in A, " << comparison.only_b << " only in B)\n\n"
        << "angular error, degrees\n";
    // Starts at 5 so that short labels still get a readable column, then grows to the longest
    // label; the heading line and all rows must share this width to line up.
    std::size_t width = 5;
    for (const auto& row : comparison.rows) {
        width = std::max(width, row_label(row).size());
    }
    out << padded("", width) << padded("n", 7);
    for (const char* heading : {"A median", "B median", "B - A", "A mean", "B mean", "B - A", "better", "B won",
                                "A won"}) {
        out << padded(heading, 9);
    }
    out << padded("p", 10);
    out << '\n';
    for (const auto& row : comparison.rows) {
        print_row(row, width, out);
    }
    out << '\n';
    // back() needs at least one row, so `rows` must not be empty, even when there are no pairs.
    print_verdict(comparison.rows.back(), out);
}

ordered_json comparison_json(const RunComparison& comparison) {
    ordered_json rows = ordered_json::array();
    for (const auto& row : comparison.rows) {
        const PairedTest& test = row.test;
        // A row without a key gets a null key. "median_difference" subtracts the two medians,
        // whereas "median_paired_difference" is the median of the differences line by line, and
        // they can disagree: errors 1, 2, 9 against 2, 3, 1 give 0 for the first and 1 for the
        // second.
        rows.push_back({{"key", row.key.empty() ? ordered_json() : ordered_json(row.key)},
                        {"value", row.value},
                        {"a", summary_json(row.a, degree_thresholds)},
                        {"b", summary_json(row.b, degree_thresholds)},
                        {"median_difference", figure_json(row.b.median - row.a.median)},
                        {"mean_difference", figure_json(row.b.mean - row.a.mean)},
                        {"better", row.better},
                        {"test",
                         {{"name", "wilcoxon_signed_rank"},
                          {"pairs", test.pairs},
                          {"b_better", test.b_better},
                          {"a_better", test.a_better},
                          {"ties", test.ties},
                          {"median_paired_difference", figure_json(test.median_difference)},
                          {"p_value", test.p_value}}}});
    }
    return {{"paired_by", comparison.by_scene ? "scene" : "cycle"},
            {"pairs", comparison.pairs},
            {"only_a", comparison.only_a},
            {"only_b", comparison.only_b},
            {"rows", rows}};
}

void compare_run_files(const CompareOptions& options, std::ostream& out) {
    // Both files are checked for their kind before either is read.
    base::refuse_wrong_kind(options.a, base::FileKind::output, "compare");
    base::refuse_wrong_kind(options.b, base::FileKind::output, "compare");
    // The same `by` list goes to the reader and to compare_runs, because group_values holds values
    // by position in that list. With an empty port each file settles on its own port, as each is
    // read by a separate parser.
    const ScoreReading reading{options.by, options.port};
    const RunComparison comparison =
        compare_runs(read_scored_lines_file(options.a, reading), read_scored_lines_file(options.b, reading), options.by);
    refuse_unrelated_runs(comparison, options);
    if (options.json) {
        out << json_line_text(comparison_json(comparison)) << '\n';
    } else {
        print_comparison(comparison, out);
    }
}

}  // namespace host
