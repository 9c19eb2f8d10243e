// The section of a calibration: the shots, the fitted curve and the starting light sources in
// the chromaticity plane, and each shot's distance from the curve.
#pragma once

#include <string>
#include <vector>

#include "html_page.h"
#include "plane_figure.h"

namespace host::report {

// One shot's row of the table.
struct CalibrationRow {
    std::string where;  // "file:line"
    double kelvin = 0.0;
    double r_over_g = 0.0;
    double b_over_g = 0.0;
    double distance = 0.0;    // from the curve at its temperature, in R/G and B/G
    double held_out = 0.0;    // from the curve fitted without it
    double deviations = 0.0;  // of the held-out residuals, robust deviations
    bool outlier = false;
};

struct CalibrationReport {
    std::string about;  // one line of what was fitted, plain text
    CalibrationPlane plane;
    std::vector<CalibrationRow> rows;
};

// The section "calibration": its figure and its table of shots.
PageSection calibration_section(const CalibrationReport& calibration);

}  // namespace host::report
