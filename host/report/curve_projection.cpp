// Positions along and across a white-point curve: the colour temperature along it in mired,
// and the distance from it across, in the plane the AWB measures distances in.
#include "curve_projection.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace host::report {

namespace {

// Samples between two knots, so that the polyline follows a curve linear in temperature.
constexpr int steps_per_knot = 16;

}  // namespace

// Checks the knots segment by segment and samples the curve into a polyline. Each segment adds its
// start and 15 inner points, and only the last one adds its end, so shared knots are not doubled:
// 3 knots give 33 samples. A throw halfway leaves no object behind.
CurveProjection::CurveProjection(const std::vector<CurveKnot>& knots) {
    if (knots.size() < 2) {
        throw std::invalid_argument("a white-point curve needs at least two knots");
    }
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
        // Written as negated comparisons so that a NaN temperature is refused too.
        if (!(knots[k + 1].ct > knots[k].ct) || !(knots[k].ct > 0.0)) {
            throw std::invalid_argument("the white-point curve's temperatures must ascend from above 0");
        }
        for (int step = 0; step < steps_per_knot || (k + 2 == knots.size() && step == steps_per_knot); ++step) {
            const double t = static_cast<double>(step) / steps_per_knot;
            // Interpolation runs in kelvin and is converted to mired afterwards. Halfway from 4000
            // to 5000 K is 4500 K, or 222.2 mired, not the 225 halfway between 250 and 200.
            const double ct = knots[k].ct + t * (knots[k + 1].ct - knots[k].ct);
            const double r = (knots[k].at.r + t * (knots[k + 1].at.r - knots[k].at.r)) / 512.0;
            const double b = (knots[k].at.b + t * (knots[k + 1].at.b - knots[k].at.b)) / 512.0;
            samples_.push_back({1e6 / ct, r - b, 2.0 * (r + b) - 1.0 / 3.0});
        }
    }
}

// Drops a perpendicular onto every segment and keeps the nearest foot. The strict comparison lets
// the earlier segment, the one of lower temperature, win a tie. The point goes through the same u,
// v formula as the samples; the two must change together.
CurvePosition CurveProjection::operator()(const Point& p) const {
    const double r = p.r / 512.0;
    const double b = p.b / 512.0;
    const double u = r - b;
    const double v = 2.0 * (r + b) - 1.0 / 3.0;
    CurvePosition best;
    double best_distance = std::numeric_limits<double>::infinity();
    const std::size_t last = samples_.size() - 2;
    for (std::size_t i = 0; i <= last; ++i) {
        const Sample& a = samples_[i];
        const Sample& z = samples_[i + 1];
        const double du = z.u - a.u;
        const double dv = z.v - a.v;
        const double length2 = du * du + dv * dv;
        double t = length2 > 0.0 ? ((u - a.u) * du + (v - a.v) * dv) / length2 : 0.0;
        // The foot is held within its segment, except that the first may run on backwards and the
        // last forwards. That is how the curve continues straight past its ends, and mired is
        // extrapolated with it.
        t = std::min(t, i == last ? t : 1.0);
        t = std::max(t, i == 0 ? t : 0.0);
        const double qu = a.u + t * du;
        const double qv = a.v + t * dv;
        const double distance = std::hypot(u - qu, v - qv);
        if (distance < best_distance) {
            best_distance = distance;
            const double length = std::sqrt(length2);
            // The normal that points towards smaller v: smaller r + b, towards green.
            double nu = length > 0.0 ? -dv / length : 0.0;
            double nv = length > 0.0 ? du / length : 0.0;
            if (nv > 0.0) {
                nu = -nu;
                nv = -nv;
            }
            best.mired = a.mired + t * (z.mired - a.mired);
            // The sign comes from the normal turned towards smaller v. For a segment along u the
            // normal is (0, -1), so a point 0.01 below it in v gets an offset of +0.01.
            best.offset = (u - qu) * nu + (v - qv) * nv;
        }
    }
    return best;
}

// Finds the segment around the given mired, relying on samples in descending mired; values past
// either end use the end segment. A segment covering 10 mired over a length of 0.02 gives 500, so
// a spread of 0.01 becomes 5 mired.
double CurveProjection::mired_per_unit(double mired) const {
    std::size_t i = 0;
    while (i + 2 < samples_.size() && samples_[i + 1].mired > mired) {
        ++i;
    }
    const Sample& a = samples_[i];
    const Sample& z = samples_[i + 1];
    const double length = std::hypot(z.u - a.u, z.v - a.v);
    return length > 0.0 ? std::abs(a.mired - z.mired) / length : 0.0;
}

}  // namespace host::report
