// The section of a calibration: the shots, the fitted curve and the starting light sources in
// the chromaticity plane, and each shot's distance from the curve.
#include "calibration_section.h"

#include "svg_plot.h"

namespace host::report {

namespace {

// Turns a finished calibration report into one page section: a note, the figure of the
// chromaticity plane and a table with one row per shot in the order given. calibration_section
// escapes the summary line and joins it with the output of calibration_figure and shot_table,
// which formats its numbers through cell. Nothing is fitted or judged here: distances, deviations
// and the outlier flag arrive ready in the report.
std::string cell(double value, int decimals) { return "<td>" + label_number(value, decimals) + "</td>"; }

std::string shot_table(const std::vector<CalibrationRow>& rows) {
    std::string html =
        "<div class=\"wide\"><table class=\"scores\"><thead><tr><th>shot</th><th class=\"sort\">ct K</th>"
        "<th>R/G</th><th>B/G</th><th class=\"sort\">distance</th><th class=\"sort\">held out</th>"
        "<th class=\"sort\">deviations</th><th>outlier</th></tr></thead><tbody>";
    for (const CalibrationRow& row : rows) {
        // The outlier class makes the row red and bold through the page's style, and the last cell
        // says it in words too. The shot's place is free text and so is escaped; the other cells
        // are formatted numbers.
        html += std::string(row.outlier ? "<tr class=\"outlier\">" : "<tr>") + "<td>" + escape(row.where) + "</td>" +
                cell(row.kelvin, 0) + cell(row.r_over_g, 4) + cell(row.b_over_g, 4) + cell(row.distance, 4) +
                cell(row.held_out, 4) + cell(row.deviations, 1) + "<td>" + (row.outlier ? "yes" : "") + "</td></tr>";
    }
    return html + "</tbody></table></div>";
}

}  // namespace

PageSection calibration_section(const CalibrationReport& calibration) {
    return {"calibration", "Calibration: white-point curve",
            "<p class=\"note\">" + escape(calibration.about) +
                " Each cross is a grey-card shot; its distance is from the curve at its labelled temperature, "
                "in R/G and B/G, and <em>held out</em> from the curve fitted without it. The light sources are "
                "the starting tuning's, with their spread.</p>" +
                calibration_figure(calibration.plane) + shot_table(calibration.rows)};
}

}  // namespace host::report
