// A sensor's white-point curve, read from its JSON file.
#include "images/white_curve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "images/json_file.h"

namespace host::images {

namespace {

// Inclusive upper limit for the length of each list, also quoted in the error message.
constexpr std::size_t max_knots = 10'000;

// Every kind of failure gives the same message, naming the file and the key. The length is checked
// before any element is copied.
std::vector<double> positive_numbers(const std::string& file, const nlohmann::json& curve, const char* key) {
    const auto it = curve.find(key);
    const std::string expected = file + ": \"" + key + "\" must be a list of 2 to " + std::to_string(max_knots) +
                                 " numbers above 0";
    if (it == curve.end() || !it->is_array() || it->size() < 2 || it->size() > max_knots) {
        throw std::runtime_error(expected);
    }
    std::vector<double> values;
    for (const auto& value : *it) {
        // Written as !(x > 0) so that NaN is refused along with zero and negative numbers; the
        // last test refuses infinity.
        if (!value.is_number() || !(value.get<double>() > 0.0) || !std::isfinite(value.get<double>())) {
            throw std::runtime_error(expected);
        }
        values.push_back(value.get<double>());
    }
    return values;
}

}  // namespace

WhiteCurve WhiteCurve::read(const std::string& file) {
    const nlohmann::json curve = read_json_object(file, "a white-point curve");
    WhiteCurve result;
    result.kelvin_ = positive_numbers(file, curve, "ct");
    result.r_over_g_ = positive_numbers(file, curve, "r_over_g");
    result.b_over_g_ = positive_numbers(file, curve, "b_over_g");
    // white_at uses one pair of indices for all three lists, so their lengths must agree.
    if (result.r_over_g_.size() != result.kelvin_.size() || result.b_over_g_.size() != result.kelvin_.size()) {
        throw std::runtime_error(file + ": \"ct\", \"r_over_g\" and \"b_over_g\" must be of the same length");
    }
    // Finds the first neighbours that do not rise; 2800 followed by 2800 is refused. This keeps
    // the divisor in white_at above zero.
    if (std::adjacent_find(result.kelvin_.begin(), result.kelvin_.end(), std::greater_equal<double>()) !=
        result.kelvin_.end()) {
        throw std::runtime_error(file + ": \"ct\" must be strictly ascending");
    }
    return result;
}

std::array<double, 3> WhiteCurve::white_at(double kelvin) const {
    const double t = std::clamp(kelvin, kelvin_.front(), kelvin_.back());
    // The search leaves out the last knot, so `upper` is at most the last index, and after
    // clamping it is at least 1. With knots 2000, 4000 and 6000, 3000 gives upper 1 and weight
    // 0.5, while 6000 gives upper 2 and weight 1.
    const std::size_t upper = std::size_t(std::upper_bound(kelvin_.begin(), kelvin_.end() - 1, t) - kelvin_.begin());
    const std::size_t lower = upper - 1;
    const double weight = (t - kelvin_[lower]) / (kelvin_[upper] - kelvin_[lower]);
    const auto between = [&](const std::vector<double>& v) { return v[lower] + (v[upper] - v[lower]) * weight; };
    return {between(r_over_g_), 1.0, between(b_over_g_)};
}

}  // namespace host::images
