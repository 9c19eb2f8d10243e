// The summary: the run's scores per group, as score computes them, in a chart and a table.
#include "summary_section.h"

#include <algorithm>
#include <cmath>

#include "score/score_table.h"
#include "svg_plot.h"

namespace host::report {

namespace {

// Lays out finished scores as a bar chart and one or two tables, without scoring anything itself.
// Chart and tables walk the score's rows in the same order and name them through row_name, so a
// bar can be matched to its table row. The camera's figures appear only where some row has them:
// summary_section decides that once for the text and the chart, and measure_table decides again
// for each measure. A group without lines keeps its row but has no bar.
constexpr double bar_height = 7.0;
// Two bars of 7 with 2 between them take 16, leaving 3 before the next row.
constexpr double row_height = 19.0;
constexpr double chart_left = 150.0;
constexpr double chart_width = 560.0;

// Row names longer than this are cut, with the whole name on hover.
constexpr std::size_t longest_row_name = 22;

// An empty key marks the row over the whole run; the others read as key=value, so equal values of
// different keys stay distinct.
std::string row_name(const GroupScore& row) {
    return row.key.empty() ? std::string(all_lines) : row.key + "=" + row.value;
}

std::string row_heading(const GroupScore& row) {
    // The name is cut before it is escaped, so the cut cannot fall inside an escaped character.
    // Comparing the two texts tells whether a hover title is needed.
    const std::string name = row_name(row);
    const std::string shown = shortened(name, longest_row_name);
    const std::string title = shown == name ? "" : " title=\"" + escape(name) + "\"";
    return "<th" + title + ">" + escape(shown) + "</th>";
}

// A bar from 0 to the median and a thin whisker on to the 95th percentile.
std::string bar(const Summary& summary, const LinearScale& x, double y, const std::string& css_class,
                const std::string& what) {
    // Without lines there is no median to place, so neither bar nor whisker is drawn.
    if (summary.count == 0) {
        return "";
    }
    return "<rect class=\"bar " + css_class + "\" x=\"" + px(x(0)) + "\" y=\"" + px(y) + "\" width=\"" +
           px(x(summary.median) - x(0)) + "\" height=\"" + px(bar_height) + "\"><title>" + escape(what) + " median " +
           figure_text(summary.median, 2) + "°, 95th percentile " + figure_text(summary.p95, 2) +
           "°</title></rect><line class=\"whisker " + css_class + "\" x1=\"" + px(x(summary.median)) + "\" y1=\"" +
           px(y + bar_height / 2) + "\" x2=\"" + px(x(summary.p95)) + "\" y2=\"" + px(y + bar_height / 2) + "\"/>";
}

std::string chart(const RunScore& score, bool baseline) {
    // The scale covers the 95th percentiles of both the run and the camera, so whiskers end inside
    // the chart. Empty or non-finite summaries are passed over, and the floor of 1 keeps the scale
    // usable when nothing is left.
    double largest = 1.0;
    for (const GroupScore& row : score.rows) {
        for (const Summary* s : {&row.summaries.error_deg, &row.summaries.baseline_deg}) {
            if (s->count > 0 && std::isfinite(s->p95)) {
                largest = std::max(largest, s->p95);
            }
        }
    }
    // The chart grows with its rows, and the fixed 38 holds the top margin, the tick labels and
    // the axis title. Two rows give a height of 76: the plot ends at 42, the ticks stand at 56 and
    // the title at 72.
    const double height = 38.0 + row_height * static_cast<double>(score.rows.size());
    const PlotArea area{chart_left, 4.0, chart_width, height - 38.0};
    const LinearScale x = area.x(0.0, largest * 1.05);
    std::string svg =
        "<svg id=\"summary-chart\" class=\"figure summary\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
        px(chart_left + chart_width + 200) + " " + px(height) + "\" width=\"" + px(chart_left + chart_width + 200) +
        "\" height=\"" + px(height) +
        "\" role=\"img\" aria-label=\"median and 95th percentile of the angular error per group\">";
    svg += "<g class=\"axes\">";
    for (const double tick : nice_ticks(x.from_lo(), x.from_hi(), 8)) {
        svg += "<line class=\"grid\" x1=\"" + px(x(tick)) + "\" y1=\"" + px(area.top) + "\" x2=\"" + px(x(tick)) +
               "\" y2=\"" + px(area.top + area.height) + "\"/><text class=\"tick\" x=\"" + px(x(tick)) + "\" y=\"" +
               px(area.top + area.height + 14) + "\" text-anchor=\"middle\">" + label_number(tick, 2) + "</text>";
    }
    svg += "<text class=\"label\" x=\"" + px(chart_left + chart_width / 2) + "\" y=\"" + px(height - 4) +
           "\" text-anchor=\"middle\">angular error, degrees (bar: median, line: to the 95th percentile)</text></g>";
    // The first bar starts at 6 and each row adds 19, so the third row's bar starts at 44.
    double top = area.top + 2;
    for (const GroupScore& row : score.rows) {
        svg += "<text class=\"row-name\" x=\"" + px(chart_left - 8) + "\" y=\"" + px(top + bar_height) +
               "\" text-anchor=\"end\">" + short_name_svg(row_name(row), longest_row_name) + "</text>";
        svg += bar(row.summaries.error_deg, x, top, "run", "this run");
        // The camera's bar sits 9 lower, below the run's bar of 7 and a gap of 2. It is left out
        // of the whole chart, not per row, when no group has a baseline.
        if (baseline) {
            svg += bar(row.summaries.baseline_deg, x, top + bar_height + 2, "baseline", "camera's own");
        }
        top += row_height;
    }
    const double legend_x = chart_left + chart_width + 16;
    svg += "<g class=\"legend\">" +
           legend_entry("<rect class=\"bar run\" x=\"" + px(legend_x) + "\" y=\"12\" width=\"12\" height=\"9\"/>",
                        legend_x + 18, 20, "this run", "rect.bar.run");
    // Tied to the same flag as the bars, so the legend does not name a series that is not drawn.
    if (baseline) {
        svg += legend_entry("<rect class=\"bar baseline\" x=\"" + px(legend_x) +
                                "\" y=\"30\" width=\"12\" height=\"9\"/>",
                            legend_x + 18, 38, "camera's own", "rect.bar.baseline");
    }
    return svg + "</g></svg>";
}

// One measure's figures of one summary, with the decimals score prints them with.
std::string summary_cells(const Summary& s, int decimals) {
    // The count and the five figures below make the six leading cells that measure_table assumes
    // in its column span.
    std::string cells = "<td class=\"group-start\">" + std::to_string(s.count) + "</td>";
    for (const double value : {s.median, s.mean, s.p90, s.p95, s.worst}) {
        cells += "<td>" + figure_text(value, decimals) + "</td>";
    }
    // Shares are stored as fractions, so 0.25 prints as 25%. NaN prints as a bare dash without the
    // percent sign.
    for (const double value : s.share_under) {
        cells += "<td>" + (std::isnan(value) ? std::string("-") : figure_text(100.0 * value, 0) + "%") + "</td>";
    }
    return cells;
}

// The member pointer selects which summary to look at, so one test serves degrees and mired, for
// the run and for the camera. One row with a count above zero is enough.
bool has_lines(const RunScore& score, Summary MeasureSummaries::*measure) {
    return std::any_of(score.rows.begin(), score.rows.end(),
                       [measure](const GroupScore& row) { return (row.summaries.*measure).count > 0; });
}

// One measure (angular error or mired) as score prints it: the columns of this run, then
// those of the camera when any line has the camera's white.
struct Measure {
    const char* title;
    // Which summary of a row feeds the columns of this run; the next field does the same for the
    // camera. Both must be in the same unit, since they share thresholds and decimals.
    Summary MeasureSummaries::*run;
    Summary MeasureSummaries::*camera;
    // Not owned: it refers to a threshold list that must outlive the table's construction.
    const Thresholds* thresholds;
    const char* unit;
    int decimals;
};

std::string measure_table(const RunScore& score, const Measure& measure) {
    // Decided for the table as a whole, so that headings and rows have the same columns. A row
    // without camera lines still gets its cells, with a count of 0.
    const bool camera = has_lines(score, measure.camera);
    // Must equal the number of cells summary_cells writes for one summary. That function writes
    // one cell per stored share, so the thresholds have to match those shares in number and order.
    const std::size_t span = 6 + measure.thresholds->size();
    std::string html = "<table class=\"scores\"><caption>" + std::string(measure.title) +
                       "</caption><thead><tr><th rowspan=\"2\">rows</th><th class=\"group-start\" colspan=\"" +
                       std::to_string(span) + "\">this run</th>";
    if (camera) {
        html += "<th class=\"group-start\" colspan=\"" + std::to_string(span) + "\">camera</th>";
    }
    html += "</tr><tr>";
    // One pass per column group, two with the camera. The heading of the row names is not repeated
    // because it already spans both header lines.
    for (int group = 0; group < (camera ? 2 : 1); ++group) {
        html += "<th class=\"group-start\">n</th><th>median</th><th>mean</th><th>p90</th><th>p95</th><th>worst</th>";
        for (const double threshold : *measure.thresholds) {
            html += "<th>&lt;" + figure_text(threshold, 0) + measure.unit + "</th>";
        }
    }
    html += "</tr></thead><tbody>";
    for (const GroupScore& row : score.rows) {
        html += "<tr>" + row_heading(row) + summary_cells(row.summaries.*measure.run, measure.decimals);
        if (camera) {
            html += summary_cells(row.summaries.*measure.camera, measure.decimals);
        }
        html += "</tr>";
    }
    return html + "</tbody></table>";
}

std::string tables(const RunScore& score) {
    std::string html = measure_table(score, {"angular error, degrees", &MeasureSummaries::error_deg,
                                             &MeasureSummaries::baseline_deg, &degree_thresholds, "°", 2});
    // Mired figures in either the run or the camera are enough for the second table; without them
    // it is dropped rather than shown with empty counts. The angular table appears in either case.
    if (has_lines(score, &MeasureSummaries::error_mired) || has_lines(score, &MeasureSummaries::baseline_mired)) {
        html += measure_table(score, {"colour temperature error, mired", &MeasureSummaries::error_mired,
                                      &MeasureSummaries::baseline_mired, &mired_thresholds, "", 1});
    }
    return html;
}

}  // namespace

PageSection summary_section(const RunScore& score) {
    // Looks at the angular baseline only, because the chart draws only degrees; a camera with
    // mired figures alone would show up in the mired table but not here.
    const bool baseline = has_lines(score, &MeasureSummaries::baseline_deg);
    std::string html = "<p>" + std::to_string(score.lines) + " cycles, " +
                       std::to_string(score.unlabelled) + " without truth (skipped), " +
                       std::to_string(score.without_estimate) +
                       " labelled without gains. The figures are those of <code>lumenta-host score</code>" +
                       (baseline ? ", beside the camera's own white balance as the baseline" : "") + ".</p>";
    return {"summary", "Summary", html + chart(score, baseline) + tables(score)};
}

}  // namespace host::report
