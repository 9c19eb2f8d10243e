// What calibrate hands to the HTML report: shots, curve and starting sources in the plane.
#include "calibrate/calibration_page.h"

#include <cmath>

#include "calibrate/shot_table.h"
#include "report/light_sources.h"
#include "report/output_reader.h"
#include "report/svg_plot.h"

namespace host::calibrate {

// `fit` must have been made from these same `shots` in the same order: distance i is taken to
// belong to shot i, with no check.
report::CalibrationReport calibration_report(const std::vector<Shot>& shots, const CurveFit& fit,
                                             const CurveKnots& knots, const nlohmann::json& awb_config) {
    report::CalibrationReport page;
    // The shot count includes outliers, but the temperatures are those left in the fit, so an
    // outlier alone at its temperature counts only among the shots.
    page.about = std::to_string(shots.size()) + " shots at " + std::to_string(fit.measured_kelvin().size()) +
                 " temperatures from " + std::to_string(std::lround(fit.measured_kelvin().front())) + " K to " +
                 std::to_string(std::lround(fit.measured_kelvin().back())) + " K, " + std::to_string(fit.outliers()) +
                 " left out as outliers.";
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Shot& shot = shots[i];
        const ShotDistance& d = fit.distances()[i];
        // Both ratios are relative to green, so green is 1 and the card's colour is known up to
        // its brightness. Outliers are still drawn, with their mark.
        page.plane.shots.push_back({report::chromaticity_512(shot.r_over_g, 1.0, shot.b_over_g),
                                    shot.where + ": " + report::label_number(shot.kelvin, 0) + " K" +
                                        (d.outlier ? ", outlier" : ""),
                                    d.outlier});
        page.rows.push_back({shot.where, shot.kelvin, shot.r_over_g, shot.b_over_g, distance_from_curve(shot, d),
                             held_out_distance(d), d.deviations, d.outlier});
    }
    for (std::size_t k = 0; k < knots.kelvin.size(); ++k) {
        page.plane.curve.push_back({knots.kelvin[k], report::chromaticity_512(knots.r_over_g[k], 1.0, knots.b_over_g[k])});
        // Filled in step with the curve, so that entry k tells whether curve point k is
        // extrapolated.
        page.plane.curve_extrapolated.push_back(knots.extrapolated[k]);
    }
    page.plane.sources = report::configured_light_sources(awb_config);
    return page;
}

}  // namespace host::calibrate
