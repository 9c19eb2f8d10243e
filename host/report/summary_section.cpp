// The summary: the run's scores per group, as score computes them, in a chart and a table.
#include "summary_section.h"

#include <algorithm>
#include <cmath>

#include "svg_plot.h"

namespace host::report {

namespace {

constexpr double bar_height = 7.0;
constexpr double row_height = 19.0;
constexpr double chart_left = 150.0;
constexpr double chart_width = 560.0;

std::string row_name(const GroupScore& row) {
    return row.key.empty() ? std::string(all_lines) : row.key + " " + row.value;
}

std::string figure(double value, int decimals) { return std::isfinite(value) ? label_number(value, decimals) : "-"; }

std::string share(double value) { return std::isfinite(value) ? label_number(100.0 * value, 1) + "%" : "-"; }

// A bar from 0 to the median and a thin whisker on to the 95th percentile.
std::string bar(const Summary& summary, const LinearScale& x, double y, const std::string& css_class,
                const std::string& what) {
    if (summary.count == 0) {
        return "";
    }
    return "<rect class=\"bar " + css_class + "\" x=\"" + px(x(0)) + "\" y=\"" + px(y) + "\" width=\"" +
           px(x(summary.median) - x(0)) + "\" height=\"" + px(bar_height) + "\"><title>" + escape(what) + " median " +
           figure(summary.median, 2) + "°, 95th percentile " + figure(summary.p95, 2) +
           "°</title></rect><line class=\"whisker " + css_class + "\" x1=\"" + px(x(summary.median)) + "\" y1=\"" +
           px(y + bar_height / 2) + "\" x2=\"" + px(x(summary.p95)) + "\" y2=\"" + px(y + bar_height / 2) + "\"/>";
}

std::string chart(const RunScore& score, bool baseline) {
    double largest = 1.0;
    for (const GroupScore& row : score.rows) {
        for (const Summary* s : {&row.summaries.error_deg, &row.summaries.baseline_deg}) {
            if (s->count > 0 && std::isfinite(s->p95)) {
                largest = std::max(largest, s->p95);
            }
        }
    }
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
    double top = area.top + 2;
    for (const GroupScore& row : score.rows) {
        svg += "<text class=\"row-name\" x=\"" + px(chart_left - 8) + "\" y=\"" + px(top + bar_height) +
               "\" text-anchor=\"end\">" + escape(row_name(row)) + "</text>";
        svg += bar(row.summaries.error_deg, x, top, "run", "this run");
        if (baseline) {
            svg += bar(row.summaries.baseline_deg, x, top + bar_height + 2, "baseline", "camera's own");
        }
        top += row_height;
    }
    const double legend_x = chart_left + chart_width + 16;
    svg += "<g class=\"legend\"><rect class=\"bar run\" x=\"" + px(legend_x) +
           "\" y=\"12\" width=\"12\" height=\"9\"/><text x=\"" + px(legend_x + 18) + "\" y=\"20\">this run</text>";
    if (baseline) {
        svg += "<rect class=\"bar baseline\" x=\"" + px(legend_x) +
               "\" y=\"30\" width=\"12\" height=\"9\"/><text x=\"" + px(legend_x + 18) +
               "\" y=\"38\">camera's own</text>";
    }
    return svg + "</g></svg>";
}

std::string summary_cells(const Summary& s) {
    std::string cells = "<td>" + std::to_string(s.count) + "</td>";
    for (const double value : {s.median, s.mean, s.p90, s.p95, s.worst}) {
        cells += "<td>" + figure(value, 2) + "</td>";
    }
    for (const double value : s.share_under) {
        cells += "<td>" + share(value) + "</td>";
    }
    return cells;
}

std::string summary_head(const std::string& what, const std::string& unit, const Thresholds& thresholds) {
    std::string head =
        "<th>" + escape(what) + " lines</th><th>median</th><th>mean</th><th>p90</th><th>p95</th><th>worst</th>";
    for (const double threshold : thresholds) {
        head += "<th>&lt; " + label_number(threshold, 0) + unit + "</th>";
    }
    return head;
}

bool has_lines(const RunScore& score, Summary MeasureSummaries::*measure) {
    return std::any_of(score.rows.begin(), score.rows.end(),
                       [measure](const GroupScore& row) { return (row.summaries.*measure).count > 0; });
}

std::string table(const RunScore& score) {
    struct Column {
        Summary MeasureSummaries::*measure;
        const char* what;
        const char* unit;
        const Thresholds* thresholds;
    };
    std::vector<Column> columns;
    for (const Column& column : {Column{&MeasureSummaries::error_deg, "error °", "°", &degree_thresholds},
                                 Column{&MeasureSummaries::baseline_deg, "camera °", "°", &degree_thresholds},
                                 Column{&MeasureSummaries::error_mired, "error mired", "", &mired_thresholds},
                                 Column{&MeasureSummaries::baseline_mired, "camera mired", "", &mired_thresholds}}) {
        if (column.measure == &MeasureSummaries::error_deg || has_lines(score, column.measure)) {
            columns.push_back(column);
        }
    }
    std::string html = "<div class=\"wide\"><table class=\"scores\"><thead><tr><th>rows</th>";
    for (const Column& column : columns) {
        html += summary_head(column.what, column.unit, *column.thresholds);
    }
    html += "</tr></thead><tbody>";
    for (const GroupScore& row : score.rows) {
        html += "<tr><th>" + escape(row_name(row)) + "</th>";
        for (const Column& column : columns) {
            html += summary_cells(row.summaries.*column.measure);
        }
        html += "</tr>";
    }
    return html + "</tbody></table></div>";
}

}  // namespace

std::string summary_section(const RunScore& score) {
    const bool baseline = has_lines(score, &MeasureSummaries::baseline_deg);
    std::string html = "<section id=\"summary\"><h2>Summary</h2><p>" + std::to_string(score.lines) + " cycles, " +
                       std::to_string(score.unlabelled) + " without truth (skipped), " +
                       std::to_string(score.without_estimate) +
                       " labelled without gains. The figures are those of <code>lumenta-host score</code>" +
                       (baseline ? ", beside the camera's own white balance as the baseline" : "") + ".</p>";
    html += chart(score, baseline) + table(score);
    return html + "</section>";
}

}  // namespace host::report
