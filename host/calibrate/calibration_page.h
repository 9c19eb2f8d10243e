// What calibrate hands to the HTML report: shots, curve and starting sources in the plane.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "calibrate/curve_fit.h"
#include "calibrate/curve_knots.h"
#include "report/calibration_section.h"

namespace host::calibrate {

// The report of a calibration; `awb_config` is the starting AWB block's configuration.
report::CalibrationReport calibration_report(const std::vector<Shot>& shots, const CurveFit& fit,
                                             const CurveKnots& knots, const nlohmann::json& awb_config);

}  // namespace host::calibrate
