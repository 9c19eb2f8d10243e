// The terminal table of calibrate: each shot's distance from the fitted curve.
#include "calibrate/shot_table.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

namespace host::calibrate {

// Prints how far each shot lies from the fitted curve, one aligned row per shot, and adds advice
// when the fit has outliers. print_shot_table takes the fit's results from CurveFit::distances()
// by position and uses the two distance helpers for its "distance" and "held out" columns.
double distance_from_curve(const Shot& shot, const ShotDistance& distance) {
    return std::hypot(shot.r_over_g - distance.fit_r_over_g, shot.b_over_g - distance.fit_b_over_g);
}

// held_out_r and held_out_b are used as differences already, so no shot is subtracted here.
double held_out_distance(const ShotDistance& distance) { return std::hypot(distance.held_out_r, distance.held_out_b); }

void print_shot_table(const std::vector<Shot>& shots, const CurveFit& fit, std::ostream& out) {
    // At least the four letters of the heading "shot".
    std::size_t width = 4;
    for (const Shot& shot : shots) {
        width = std::max(width, shot.where.size());
    }
    // Kept so that the alignment and fixed notation set below don't stay on the caller's stream.
    const std::ios::fmtflags flags = out.flags();
    out << std::left << std::setw(int(width)) << "shot" << std::right << "    ct K     R/G     B/G  fit R/G  fit B/G"
        << "  distance  held out  deviations\n"
        << std::fixed;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Shot& shot = shots[i];
        // Matched by index, so `shots` must be the list the fit was made from, in the same order.
        const ShotDistance& d = fit.distances()[i];
        // The widths 8, 8, 8, 9, 9, 10, 10 and 12 repeat those of the heading's columns; change
        // both together.
        out << std::left << std::setw(int(width)) << shot.where << std::right << std::setprecision(0) << std::setw(8)
            << shot.kelvin << std::setprecision(4) << std::setw(8) << shot.r_over_g << std::setw(8) << shot.b_over_g
            << std::setw(9) << d.fit_r_over_g << std::setw(9) << d.fit_b_over_g << std::setw(10)
            << distance_from_curve(shot, d) << std::setw(10) << held_out_distance(d) << std::setprecision(1)
            << std::setw(12) << d.deviations << (d.outlier ? "  OUTLIER: left out of the fit" : "") << '\n';
    }
    out.flags(flags);
    if (fit.outliers() > 0) {
        out << fit.outliers() << " outlier" << (fit.outliers() == 1 ? "" : "s") << " (more than "
            << outlier_deviations << " robust deviations from the curve fitted without it): "
            << "a mislabelled light, or a shot not of the grey card; check "
            << (fit.outliers() == 1 ? "its label" : "their labels") << '\n';
    }
}

}  // namespace host::calibrate
