// The fitted light sources as functions of colour temperature: the parameter vector, the
// functions it gives, and the sources placed along a sensor's white-point curve.
#include "tune/source_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "run/colour_temperature.h"

namespace host {

namespace {

// Maps a flat vector of numbers in 0..1 to weight, spread and offset functions of mired, then
// samples those functions to fill light-source lists. ParameterLayout fixes how many entries
// belong to each function, and its methods walk the vector in one order, weights, spreads,
// offsets, because nothing inside the vector marks where a function ends. CurveFunctions
// interpolates between the knots that come out, and place_sources asks it for values at the
// temperature of the source being added. A change to the order in one method has to be made in the
// others.
std::size_t fitted_count(const FittedFunction& function, std::size_t knots) {
    switch (function.fit) {
        case KnotFit::none:
            return 0;
        case KnotFit::shared:
            return 1;
        case KnotFit::per_knot:
            return knots;
    }
    return 0;
}

// Needs a non-empty, ascending `x`. For x = {100, 200, 400}, y = {1, 3, 5} and at = 250, `upper`
// points at 400, i = 1, t = 50 / 200 = 0.25 and the result is 3.5.
double piecewise_linear(const std::vector<double>& x, const std::vector<double>& y, double at) {
    if (at <= x.front()) {
        return y.front();
    }
    if (at >= x.back()) {
        return y.back();
    }
    // The two early returns leave `at` strictly inside the range, so `upper` is neither begin nor
    // end and x[i] <= at < x[i + 1]; the divisor below is therefore positive.
    const auto upper = std::upper_bound(x.begin(), x.end(), at);
    const std::size_t i = static_cast<std::size_t>(std::distance(x.begin(), upper)) - 1;
    const double t = (at - x[i]) / (x[i + 1] - x[i]);
    return y[i] + t * (y[i + 1] - y[i]);
}

double second_difference_sum(const std::vector<double>& scaled, std::size_t first, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = first + 1; i + 1 < first + count; ++i) {
        const double curvature = scaled[i - 1] - 2.0 * scaled[i] + scaled[i + 1];
        sum += curvature * curvature;
    }
    return sum;
}

std::string name_of_kelvin(double kelvin) { return std::to_string(static_cast<long>(std::lround(kelvin))) + "K"; }

// Appends to the five lists together, which keeps index i the same source in each of them.
void add_source(LightSourceLists& lists, const CurveFunctions& functions, double mired, Chromaticity at,
                std::string name) {
    lists.std.push_back(functions.spread_at(mired));
    lists.weight.push_back(functions.weight_at(mired));
    lists.wb_r.push_back(at.r);
    lists.wb_b.push_back(at.b);
    lists.illuminants.push_back(std::move(name));
}

}  // namespace

double CurveFunctions::weight_at(double mired) const { return piecewise_linear(knot_mired, weight, mired); }
double CurveFunctions::spread_at(double mired) const { return piecewise_linear(knot_mired, spread, mired); }
double CurveFunctions::offset_at(double mired) const { return piecewise_linear(knot_mired, offset, mired); }

ParameterLayout::ParameterLayout(const TuneParameters& parameters)
    : parameters_(parameters),
      weight_count_(fitted_count(parameters.weight, parameters.knots)),
      spread_count_(fitted_count(parameters.spread, parameters.knots)),
      offset_count_(fitted_count(parameters.offset, parameters.knots)) {}

std::vector<double> ParameterLayout::start() const {
    std::vector<double> scaled;
    for (const auto& [function, count] : {std::pair{&parameters_.weight, weight_count_},
                                          std::pair{&parameters_.spread, spread_count_},
                                          std::pair{&parameters_.offset, offset_count_}}) {
        // The inverse of the scaling in values(): a start of 1.0 between 0.5 and 2.5 becomes 0.25.
        // A function that is not fitted has a count of 0, so nothing is inserted for it.
        const double start = (function->start - function->low) / (function->high - function->low);
        scaled.insert(scaled.end(), count, start);
    }
    return scaled;
}

std::vector<double> ParameterLayout::values(const FittedFunction& function, const std::vector<double>& scaled,
                                            std::size_t first, std::size_t count) const {
    // A function that is not fitted keeps its start value at every knot, as the loop is skipped
    // for a count of 0; that test also keeps `count - 1` from wrapping.
    std::vector<double> values(parameters_.knots, function.start);
    for (std::size_t k = 0; k < parameters_.knots && count > 0; ++k) {
        // A shared function has count 1, so min() picks its single entry for every knot; a
        // function fitted per knot reads entry k.
        const double unit = scaled[first + std::min(k, count - 1)];
        // An optimiser may step outside 0..1; such a point is evaluated at the bound. Between 0.5
        // and 2.5, a unit of 1.2 gives 2.5.
        values[k] = function.low + std::clamp(unit, 0.0, 1.0) * (function.high - function.low);
    }
    return values;
}

CurveFunctions ParameterLayout::functions(const std::vector<double>& scaled) const {
    CurveFunctions functions;
    // Mired is a million over kelvin, so the highest temperature gives the first knot. From 2500 K
    // to 10000 K, four knots fall at 100, 200, 300 and 400 mired.
    const double mired_low = mired_of_kelvin(parameters_.ct_high);
    const double mired_high = mired_of_kelvin(parameters_.ct_low);
    for (std::size_t k = 0; k < parameters_.knots; ++k) {
        functions.knot_mired.push_back(mired_low + (mired_high - mired_low) * static_cast<double>(k) /
                                                       static_cast<double>(parameters_.knots - 1));
    }
    functions.weight = values(parameters_.weight, scaled, 0, weight_count_);
    functions.spread = values(parameters_.spread, scaled, weight_count_, spread_count_);
    functions.offset = values(parameters_.offset, scaled, weight_count_ + spread_count_, offset_count_);
    return functions;
}

// Works on the scaled values, so functions with different bounds are compared in the same unit.
double ParameterLayout::roughness(const std::vector<double>& scaled) const {
    double sum = 0.0;
    std::size_t first = 0;
    for (const std::size_t count : {weight_count_, spread_count_, offset_count_}) {
        if (count > 2) {
            sum += second_difference_sum(scaled, first, count);
        }
        // Moves on even when the function was too short to have a bend, or the next one would be
        // read from the wrong place.
        first += count;
    }
    return sum;
}

LightSourceLists place_sources(const CurveFunctions& functions, const WhitePointCurve& curve, double ct_low,
                               double ct_high, std::size_t count, const LightSourceLists& kept,
                               double extend_mired) {
    LightSourceLists placed;
    for (std::size_t i = 0; i < kept.illuminants.size(); ++i) {
        const auto kelvin = kelvin_of_light_name(kept.illuminants[i]);
        if (!kelvin) {
            throw std::invalid_argument("light source \"" + kept.illuminants[i] + "\" names no colour temperature");
        }
        // A kept source takes its weight and spread from the functions, but the offset is not
        // applied to its chromaticity.
        add_source(placed, functions, mired_of_kelvin(*kelvin), {kept.wb_r[i], kept.wb_b[i]}, kept.illuminants[i]);
    }
    // Widening happens in mired: 2500 K to 10000 K with 20 extra spans 80 to 420 mired. The
    // extension must stay below the mired of `ct_high`, because kelvin is computed below as a
    // quotient by mired.
    const double mired_low = mired_of_kelvin(ct_high) - extend_mired;
    const double mired_high = mired_of_kelvin(ct_low) + extend_mired;
    const auto ends = extend_mired > 0.0 ? WhitePointCurve::Ends::extrapolated : WhitePointCurve::Ends::clamped;
    for (std::size_t i = 0; i < count; ++i) {
        const double mired =
            count == 1 ? mired_low
                       : mired_high - (mired_high - mired_low) * static_cast<double>(i) / static_cast<double>(count - 1);
        const double kelvin = 1e6 / mired;
        add_source(placed, functions, mired, curve.across(kelvin, functions.offset_at(mired), ends),
                   name_of_kelvin(kelvin));
    }
    return placed;
}

}  // namespace host
