// A sensor's white-point curve: the chromaticity of grey under black-body-like light of each
// colour temperature, and the directions along and across it.
#include "base/white_point_curve.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "base/text_file.h"

namespace host {

namespace {

// Half the step, in mired, of the central difference that gives the curve's direction.
constexpr double direction_half_step_mired = 2.0;

// isfinite turns away infinities as well as NaN. An empty list passes, so the constructor checks
// the sizes first.
bool all_positive(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v) && v > 0.0; });
}

struct UvPoint {
    double u;
    double v;
};

// Green is what r and b leave of 1, so v falls as green rises, while u is the balance of red
// against blue. Grey with r = b = 1/3 gives u = 0 and v = 4/3 - 1/3 = 1.
UvPoint to_uv(const Chromaticity& c) { return {c.r - c.b, 2.0 * (c.r + c.b) - 1.0 / 3.0}; }

// The exact inverse of to_uv: v gives r + b, u gives r - b. For u = 0 and v = 1 the sum is 2/3,
// and r and b are 1/3 each.
Chromaticity from_uv(const UvPoint& p) {
    const double sum = (p.v + 1.0 / 3.0) / 2.0;
    return {(sum + p.u) / 2.0, (sum - p.u) / 2.0};
}

std::vector<double> number_list(const nlohmann::json& curve, const char* key) {
    const auto member = curve.find(key);
    if (member == curve.end() || !member->is_array()) {
        throw std::invalid_argument(std::string("\"") + key + "\" must be a list of numbers");
    }
    std::vector<double> values;
    for (const auto& value : *member) {
        if (!value.is_number()) {
            throw std::invalid_argument(std::string("\"") + key + "\" must be a list of numbers");
        }
        values.push_back(value.get<double>());
    }
    return values;
}

}  // namespace

WhitePointCurve::WhitePointCurve(std::vector<double> ct, std::vector<double> r_over_g, std::vector<double> b_over_g)
    : ct_(std::move(ct)), r_over_g_(std::move(r_over_g)), b_over_g_(std::move(b_over_g)) {
    if (ct_.size() < 2 || r_over_g_.size() != ct_.size() || b_over_g_.size() != ct_.size()) {
        throw std::invalid_argument("a white-point curve needs at least two knots, each with ct, r_over_g and b_over_g");
    }
    if (ct_.size() > max_white_point_knots) {
        throw std::invalid_argument("a white-point curve has at most " + std::to_string(max_white_point_knots) +
                                    " knots");
    }
    if (!all_positive(ct_) || !all_positive(r_over_g_) || !all_positive(b_over_g_)) {
        throw std::invalid_argument("the curve's ct, r_over_g and b_over_g must be finite and above 0");
    }
    // Strict ascent keeps the knot differences that white_at and extrapolated divide by away from
    // zero, and the binary search relies on the order.
    for (std::size_t i = 1; i < ct_.size(); ++i) {
        if (ct_[i] <= ct_[i - 1]) {
            throw std::invalid_argument("the curve's ct must be strictly ascending");
        }
    }
}

std::array<double, 3> WhitePointCurve::white_at(double ct) const {
    const double clamped = std::clamp(ct, ct_.front(), ct_.back());
    // Leaving the first and last knot out of the search keeps i between 0 and n - 2, so knot i + 1
    // exists. With knots 3000, 5000 and 6500, ct 4000 gives i = 0 and t = 0.5, and ct 6500 gives i
    // = 1 and t = 1.
    const auto upper = std::upper_bound(ct_.begin() + 1, ct_.end() - 1, clamped);
    const std::size_t i = static_cast<std::size_t>(std::distance(ct_.begin(), upper)) - 1;
    const double t = (clamped - ct_[i]) / (ct_[i + 1] - ct_[i]);
    const double r_over_g = r_over_g_[i] + t * (r_over_g_[i + 1] - r_over_g_[i]);
    const double b_over_g = b_over_g_[i] + t * (b_over_g_[i + 1] - b_over_g_[i]);
    return {r_over_g, 1.0, b_over_g};
}

// Continues the line through the end knot and its neighbour, linear in mired (1e6 / ct) rather
// than in ct as between the knots. With the end at 2500 K (400 mired) and the inner knot at 4000 K
// (250), ct 2000 (500) gives t = 100 / -150, about -0.67: away from the inner knot.
Chromaticity WhitePointCurve::extrapolated(double ct, std::size_t end, std::size_t inner) const {
    const double t = (1e6 / ct - 1e6 / ct_[end]) / (1e6 / ct_[inner] - 1e6 / ct_[end]);
    const double r_over_g = r_over_g_[end] + t * (r_over_g_[inner] - r_over_g_[end]);
    const double b_over_g = b_over_g_[end] + t * (b_over_g_[inner] - b_over_g_[end]);
    // Written as a negation so that a NaN ratio is refused too.
    if (!(r_over_g > 0.0 && b_over_g > 0.0)) {
        throw std::invalid_argument("the curve extrapolated to " + std::to_string(ct) +
                                    " K leaves the positive ratios");
    }
    const double sum = r_over_g + 1.0 + b_over_g;
    return {r_over_g / sum, b_over_g / sum};
}

Chromaticity WhitePointCurve::at(double ct, Ends ends) const {
    if (ends == Ends::extrapolated && ct < ct_.front()) {
        return extrapolated(ct, 0, 1);
    }
    if (ends == Ends::extrapolated && ct > ct_.back()) {
        return extrapolated(ct, ct_.size() - 1, ct_.size() - 2);
    }
    // Reached for a ct within the knots, and for one outside them when the ends are not
    // extrapolated; white_at then clamps it to the nearest end knot.
    const std::array<double, 3> white = white_at(ct);
    const double sum = white[0] + 1.0 + white[2];
    return {white[0] / sum, white[2] / sum};
}

// Takes the curve's direction from two points around `ct`, turns it by a right angle and moves
// `offset` along it in the uv plane. The normal has length 1, so `offset` is a distance there; a
// positive one goes towards green, a negative one away from it.
Chromaticity WhitePointCurve::across(double ct, double offset, Ends ends) const {
    const UvPoint centre = to_uv(at(ct, ends));
    if (offset == 0.0) {
        return at(ct, ends);
    }
    const double mired = 1e6 / ct;
    // More mired is a lower temperature. At 5000 K (200 mired) the two points lie at 202 and 198
    // mired, about 4950 K and 5051 K.
    const UvPoint warmer = to_uv(at(1e6 / (mired + direction_half_step_mired), ends));
    // The floor of 1 mired keeps the divisor positive at very high temperatures.
    const UvPoint cooler = to_uv(at(1e6 / std::max(mired - direction_half_step_mired, 1.0), ends));
    double du = cooler.u - warmer.u;
    double dv = cooler.v - warmer.v;
    const double length = std::hypot(du, dv);
    // Both points coincide when they are clamped to the same end knot. There is no direction to go
    // across then, so the offset is left out instead of dividing by zero.
    if (length == 0.0) {
        return at(ct, ends);
    }
    du /= length;
    dv /= length;
    // Of the two normals, the one with falling v points towards green.
    UvPoint normal{-dv, du};
    if (normal.v > 0.0) {
        normal = {dv, -du};
    }
    return from_uv({centre.u + offset * normal.u, centre.v + offset * normal.v});
}

WhitePointCurve read_white_point_curve(const std::filesystem::path& file) {
    try {
        const nlohmann::json curve = parse_json(read_text(file));
        if (!curve.is_object()) {
            throw std::invalid_argument("a curve file holds a JSON object");
        }
        return WhitePointCurve(number_list(curve, "ct"), number_list(curve, "r_over_g"), number_list(curve, "b_over_g"));
    } catch (const std::exception& error) {
        // Errors from reading, parsing and the curve's own checks meet here, so the file's name is
        // added in one place and callers see a single type.
        throw std::runtime_error(file.string() + ": " + error.what());
    }
}

}  // namespace host
