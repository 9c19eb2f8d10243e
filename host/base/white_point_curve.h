// A sensor's white-point curve: the chromaticity of grey under black-body-like light of each
// colour temperature, and the directions along and across it.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <vector>

#include "base/chromaticity.h"

namespace host {

// The most knots a curve may have; a real sensor's curve has a few dozen.
constexpr std::size_t max_white_point_knots = 10'000;

class WhitePointCurve {
public:
    // Knots in ascending colour temperature (kelvin) with R/G and B/G of grey there. Throws
    // std::invalid_argument unless there are 2 to max_white_point_knots knots, the
    // temperatures are finite, positive and strictly ascending, and the ratios finite and
    // positive.
    WhitePointCurve(std::vector<double> ct, std::vector<double> r_over_g, std::vector<double> b_over_g);

    double lowest_ct() const { return ct_.front(); }
    double highest_ct() const { return ct_.back(); }
    const std::vector<double>& ct() const { return ct_; }
    const std::vector<double>& r_over_g() const { return r_over_g_; }
    const std::vector<double>& b_over_g() const { return b_over_g_; }

    // The white of grey at `ct` kelvin, [R/G, 1, B/G], linear in temperature between the
    // knots and clamped at the ends.
    std::array<double, 3> white_at(double ct) const;

    // Beyond its ends the curve either stays at the end knot or goes on along its end segment,
    // linear in mired.
    enum class Ends { clamped, extrapolated };

    // The point at `ct` kelvin, linear in temperature between the knots.
    Chromaticity at(double ct, Ends ends = Ends::clamped) const;
    // The point at `ct` moved by `offset` across the curve, measured in the plane of the
    // analyzer's chromaticity distance (u = r - b, v = 2(r + b) - 1/3); a positive offset
    // moves towards green (smaller r + b).
    Chromaticity across(double ct, double offset, Ends ends = Ends::clamped) const;

private:
    // R/G and B/G past an end: along the end segment from knot `end`, linear in mired.
    Chromaticity extrapolated(double ct, std::size_t end, std::size_t inner) const;

    std::vector<double> ct_;
    std::vector<double> r_over_g_;
    std::vector<double> b_over_g_;
};

// Reads a curve file: a JSON object with the lists "ct", "r_over_g" and "b_over_g", under the
// rules of the constructor; every command reads curves through it. Throws std::runtime_error
// naming the file and what is wrong.
WhitePointCurve read_white_point_curve(const std::filesystem::path& file);

}  // namespace host
