// The "calibrate" command: reads the shots, fits the curve, writes curve.json, the starting
// pipeline and the report, and prints each shot's distance from the curve.
#include "calibrate/calibrate_command.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "base/path_roles.h"
#include "base/white_point_curve.h"
#include "calibrate/calibration_page.h"
#include "calibrate/curve_knots.h"
#include "calibrate/shot_files.h"
#include "calibrate/shot_table.h"
#include "calibrate/starting_pipeline.h"
#include "report/report_writer.h"
#include "tune/tune_output.h"

namespace host::calibrate {

namespace {

// No output may replace an input or another output.
void refuse_colliding_paths(const CalibrateOptions& options) {
    base::PathRoles paths;
    for (const std::string& input : options.inputs) {
        paths.add_input(input, "the input " + input);
    }
    paths.add_output("-o", options.curve_out);
    paths.add_output("--pipeline-out", options.pipeline_out);
    paths.add_output("--report", options.report);
    base::refuse_colliding_paths(paths);
}

// Shots keep the order of the inputs, and within one input the order read_shots gives. CurveFit
// keeps its distances by index into this list, so the same unsorted vector has to go to the fit,
// the table and the report.
std::vector<Shot> all_shots(const CalibrateOptions& options) {
    std::vector<Shot> shots;
    for (const std::string& input : options.inputs) {
        std::vector<Shot> read = read_shots(input, options.ct_key);
        shots.insert(shots.end(), read.begin(), read.end());
    }
    return shots;
}

// The temperatures the curve will reach: those measured, widened by --extend.
CurveSpan span_of(const std::vector<double>& kelvins, const std::optional<CurveSpan>& extend) {
    const auto [low, high] = std::minmax_element(kelvins.begin(), kelvins.end());
    CurveSpan span{*low, *high};
    if (extend) {
        // An extension can only widen: shots from 2800 K to 6500 K with --extend 3000,10000 give
        // 2800 K to 10000 K, because the lower end of the extension lies inside the measured
        // range.
        span = {std::min(span.low_kelvin, extend->low_kelvin), std::max(span.high_kelvin, extend->high_kelvin)};
    }
    return span;
}

// Runs on all shots, before any is left out as an outlier. An extension can meet the two limits on
// the span, but not the need for three distinct temperatures, which check_coverage counts from the
// shots alone.
void check_shots(const std::vector<Shot>& shots, const std::optional<CurveSpan>& extend) {
    std::vector<double> kelvins;
    for (const Shot& shot : shots) {
        kelvins.push_back(shot.kelvin);
    }
    check_coverage(kelvins, span_of(kelvins, extend));
}

void print_summary(const CurveFit& fit, const CurveKnots& knots, std::ostream& out) {
    const std::ios::fmtflags flags = out.flags();
    out << "curve: " << fit.measured_kelvin().size() << " temperatures measured, " << std::fixed
        << std::setprecision(0) << fit.measured_kelvin().front() << " K to " << fit.measured_kelvin().back()
        << " K; " << knots.kelvin.size() << " knots from " << knots.kelvin.front() << " K to " << knots.kelvin.back()
        << " K";
    const auto extrapolated = std::count(knots.extrapolated.begin(), knots.extrapolated.end(), true);
    if (extrapolated > 0) {
        out << " (" << extrapolated << " extrapolated)";
    }
    // Leaves the fixed notation set above: a smoothing of 1e-10 would print as 0.000 there, but
    // keeps its three significant digits here.
    out << std::defaultfloat << std::setprecision(3) << "; smoothing r/g " << fit.r_smoothing() << ", b/g "
        << fit.b_smoothing() << '\n';
    out.flags(flags);
}

}  // namespace

int run_calibrate(const CalibrateOptions& options, std::ostream& out) {
    refuse_colliding_paths(options);
    const std::vector<Shot> shots = all_shots(options);
    check_shots(shots, options.extend);
    const CurveFit fit(shots);
    // CurveFit checks only the number of distinct temperatures after leaving out outliers, not how
    // far they reach. With shots at 2800, 4000, 4500, 5000 and 6500 K, losing the first as an
    // outlier makes the range start at 4000 K, which is refused here unless --extend reaches below
    // 3500 K.
    check_coverage(fit.measured_kelvin(), span_of(fit.measured_kelvin(), options.extend));
    const CurveKnots knots = curve_knots(fit, options.extend);
    // Built even when no pipeline file is asked for, since its notes are printed and its light
    // sources drawn in the report. It comes before the first write, so an exception up to here
    // leaves the files alone.
    const StartingPipeline start =
        starting_pipeline(WhitePointCurve(knots.kelvin, knots.r_over_g, knots.b_over_g));

    print_shot_table(shots, fit, out);
    print_summary(fit, knots, out);
    for (const std::string& note : start.notes) {
        out << "note: " << note << '\n';
    }
    write_json_file(options.curve_out, curve_json(knots, fit));
    out << "Curve: " << options.curve_out << '\n';
    if (!options.pipeline_out.empty()) {
        write_json_file(options.pipeline_out, start.pipeline);
        out << "Pipeline: " << options.pipeline_out << '\n';
    }
    if (!options.report.empty()) {
        report::ReportOptions page;
        page.out = options.report;
        // Relies on starting_pipeline putting the AWB block first in "blocks"; a block placed
        // ahead of it would hand the page the wrong configuration.
        page.calibration = calibration_report(shots, fit, knots, start.pipeline["blocks"][0]["config"]);
        report::write_report(page);
        out << "Report: " << options.report << '\n';
    }
    return 0;
}

}  // namespace host::calibrate
