// Positions along and across a white-point curve: the colour temperature along it in mired,
// and the distance from it across, in the plane the AWB measures distances in.
#pragma once

#include <vector>

#include "run_figures.h"

namespace host::report {

struct CurvePosition {
    double mired = 0.0;   // 10^6 / colour temperature of the nearest point of the curve
    double offset = 0.0;  // distance from the curve, unit scale; positive towards green (smaller r + b)
};

// The curve as a polyline in the AWB's distance plane (u = r - b, v = 2 (r + b) - 1/3, unit
// scale), linear in temperature between the knots; beyond its ends it goes on straight.
class CurveProjection {
public:
    // Needs at least two knots in ascending temperature; throws std::invalid_argument otherwise.
    explicit CurveProjection(const std::vector<CurveKnot>& knots);

    CurvePosition operator()(const Point& p) const;
    // Mired per unit of distance along the curve at `mired` (to draw a spread along it).
    double mired_per_unit(double mired) const;
    double lowest_mired() const { return samples_.back().mired; }
    double highest_mired() const { return samples_.front().mired; }

private:
    struct Sample {
        double mired;
        double u;
        double v;
    };
    std::vector<Sample> samples_;  // ascending temperature, so descending mired
};

}  // namespace host::report
