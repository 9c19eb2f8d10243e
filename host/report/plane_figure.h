// The chromaticity plane: likelihood map, light sources, white-point curve, the estimate's
// trail, truths; and one chosen frame's blocks on the same axes.
#pragma once

#include <string>

#include "run_figures.h"
#include "svg_plot.h"

namespace host::report {

// What the calibration's plane shows: grey-card shots, the fitted curve, the starting sources.
struct CalibrationPlane {
    struct Shot {
        Point at;           // 1/512 scale
        std::string title;  // its hover text
        bool outlier = false;
    };
    std::vector<Shot> shots;
    std::vector<CurveKnot> curve;          // the fitted curve's knots, warm to cool
    std::vector<bool> curve_extrapolated;  // per knot: beyond the measured temperatures
    std::vector<LightSourceMark> sources;
};

// The square part of the r, b plane (1/512 scale) that the plane and the frames show.
struct PlaneRange {
    double r_lo, r_hi, b_lo, b_hi;
};

// Most trail points drawn; longer runs are thinned evenly over the cycles.
constexpr std::size_t max_trail_points = 1200;

// A range holding the map, the light sources with their spread, the trail, the truths and
// the curve, made square and kept within [0, 512].
PlaneRange plane_range(const RunFigures& figures);

// The plane's range grown to hold the blocks of the chosen frames as well.
PlaneRange frames_range(const PlaneRange& plane, const std::vector<FrameView>& frames);

// The pixel area of the plane figures and their scales.
PlotArea plane_area();

// The plane figure: the first (most used) map, every light source, the curve, the trail.
std::string plane_figure(const RunFigures& figures, const PlaneRange& range);

// The calibration's plane: shots (outliers marked), the fitted curve (its extrapolated ends
// apart) and the starting tuning's light sources with their spread.
std::string calibration_figure(const CalibrationPlane& calibration);

// One chosen frame: its blocks sized by pixel count and coloured by likelihood, its grey-world
// point, the estimate and the truth, over the map that was in force.
std::string frame_figure(const FrameView& frame, const LikelihoodMap* map, const PlaneRange& range);

}  // namespace host::report
