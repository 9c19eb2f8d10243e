// A run's scores as a text table for the terminal and as JSON for tools.
#include "score/score_table.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace host {

namespace {

using nlohmann::ordered_json;

// Renders the scores of a run either as aligned text tables, one per error measure with the groups
// as rows, or as one JSON value with the groups as objects holding all measures. The text side
// walks a static list of measures whose member pointers select the summaries, so one printing
// routine serves both units. NaN marks an undefined figure throughout and becomes "-" in text and
// null in JSON.
std::string row_label(const GroupScore& row) { return row.key.empty() ? row.value : row.key + "=" + row.value; }

// NaN is caught before the percent sign is added, so an undefined share reads "-" and not "-%";
// 0.333 reads "33%".
std::string share_text(double share) { return std::isnan(share) ? "-" : figure_text(share * 100.0, 0) + "%"; }

std::string threshold_text(double threshold) { return figure_text(threshold, 0); }

// Describes one table: its headings, its thresholds and which two summaries of a row it shows. The
// thresholds must be those the summaries were made with, since the shares are matched to them by
// position.
struct Measure {
    const char* title;
    const char* unit;
    const Thresholds& thresholds;
    Summary MeasureSummaries::*estimate;
    Summary MeasureSummaries::*baseline;
    int decimals;
};

const Measure measures[] = {
    {"angular error", "degrees", degree_thresholds, &MeasureSummaries::error_deg, &MeasureSummaries::baseline_deg, 2},
    {"colour temperature error", "mired", mired_thresholds, &MeasureSummaries::error_mired,
     &MeasureSummaries::baseline_mired, 1},
};

// Takes the longest label over all rows, so that the tables of both measures align alike; 5 is the
// least width.
std::size_t label_width(const RunScore& score) {
    std::size_t width = 5;
    for (const auto& row : score.rows) {
        width = std::max(width, row_label(row).size());
    }
    return width;
}

void print_summary(const std::string& label, std::size_t width, const char* source, const Summary& summary,
                   int decimals, std::ostream& out) {
    out << padded(label, width, true) << padded(std::to_string(summary.count), 7) << "  " << padded(source, 8, true);
    for (const double figure : {summary.median, summary.mean, summary.p90, summary.p95, summary.worst}) {
        out << padded(figure_text(figure, decimals), 8);
    }
    for (const double share : summary.share_under) {
        out << padded(share_text(share), 6);
    }
    out << '\n';
}

// Looks at the whole score, not at one row, so a table has either a camera line under each row or
// none; a group without baseline values then shows count 0 and dashes.
bool any_values(const RunScore& score, Summary MeasureSummaries::*member) {
    for (const auto& row : score.rows) {
        if ((row.summaries.*member).count > 0) {
            return true;
        }
    }
    return false;
}

// The widths here must match those in print_summary: 7 for the count, 8 for the source and each
// figure, 6 for each share.
void print_measure(const RunScore& score, const Measure& measure, std::ostream& out) {
    const std::size_t width = label_width(score);
    const bool baseline = any_values(score, measure.baseline);
    out << measure.title << ", " << measure.unit << '\n'
        << padded("", width) << padded("n", 7) << "  " << padded("of", 8, true);
    for (const char* heading : {"median", "mean", "p90", "p95", "worst"}) {
        out << padded(heading, 8);
    }
    for (const double threshold : measure.thresholds) {
        out << padded("<" + threshold_text(threshold), 6);
    }
    out << '\n';
    for (const auto& row : score.rows) {
        print_summary(row_label(row), width, "estimate", row.summaries.*measure.estimate, measure.decimals, out);
        if (baseline) {
            print_summary("", width, "camera", row.summaries.*measure.baseline, measure.decimals, out);
        }
    }
}

// A default-constructed ordered_json is null, so the key stays present when the figure is
// undefined.
ordered_json figure_json(double value) { return std::isnan(value) ? ordered_json() : ordered_json(value); }

}  // namespace

// Text already as wide as the column is returned whole and never cut.
std::string padded(std::string text, std::size_t width, bool left) {
    if (text.size() < width) {
        text.insert(left ? text.end() : text.begin(), width - text.size(), ' ');
    }
    return text;
}

std::string figure_text(double value, int decimals) {
    if (std::isnan(value)) {
        return "-";
    }
    char text[64];
    // The exponent form also bounds the length of the text, as a large double in fixed notation
    // could need hundreds of characters: 1234567 becomes "1.23e+06".
    if (std::fabs(value) >= large_figure) {
        std::snprintf(text, sizeof text, "%.2e", value);
    } else {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    }
    return text;
}

void print_score_table(const RunScore& score, std::ostream& out) {
    out << score.lines << " lines: " << score.lines - score.unlabelled << " labelled";
    if (score.without_estimate > 0) {
        out << " (" << score.without_estimate << " without an estimate)";
    }
    out << ", " << score.unlabelled << " without truth, skipped\n";
    for (const Measure& measure : measures) {
        // The first measure is printed even when it has no values. The address comparison needs
        // the loop variable to be a reference into the array.
        if (&measure == &measures[0] || any_values(score, measure.estimate) || any_values(score, measure.baseline)) {
            out << '\n';
            print_measure(score, measure, out);
        }
    }
}

ordered_json summary_json(const Summary& summary, const Thresholds& thresholds) {
    ordered_json shares = ordered_json::object();
    for (std::size_t i = 0; i < thresholds.size(); ++i) {
        // The threshold's text without decimals is the key, giving "1", "2", "3" for degrees; two
        // thresholds that round to the same text would overwrite each other.
        shares[threshold_text(thresholds[i])] = figure_json(summary.share_under[i]);
    }
    return {{"count", summary.count},        {"median", figure_json(summary.median)},
            {"mean", figure_json(summary.mean)}, {"p90", figure_json(summary.p90)},
            {"p95", figure_json(summary.p95)},   {"worst", figure_json(summary.worst)},
            {"share_under", shares}};
}

ordered_json score_json(const RunScore& score) {
    ordered_json rows = ordered_json::array();
    for (const auto& row : score.rows) {
        const MeasureSummaries& s = row.summaries;
        // The row of all lines has a null key, which tells it from a group whose value happens to
        // be "all".
        rows.push_back({{"key", row.key.empty() ? ordered_json() : ordered_json(row.key)},
                        {"value", row.value},
                        {"angular_error_deg", summary_json(s.error_deg, degree_thresholds)},
                        {"baseline_deg", summary_json(s.baseline_deg, degree_thresholds)},
                        {"mired", summary_json(s.error_mired, mired_thresholds)},
                        {"baseline_mired", summary_json(s.baseline_mired, mired_thresholds)}});
    }
    return {{"lines", score.lines},
            {"unlabelled", score.unlabelled},
            {"without_estimate", score.without_estimate},
            {"rows", rows}};
}

}  // namespace host
