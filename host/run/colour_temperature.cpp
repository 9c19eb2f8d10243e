// Colour temperatures: of light-source names, and of a white estimate along a tuning's light sources.
#include "run/colour_temperature.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace host {

namespace {

struct NamedLight {
    const char* name;
    double kelvin;
};

// Nominal correlated colour temperatures of the CIE standard illuminants and of common
// fluorescent lamp names; daylight by its nominal name (D65: 6500 K, not 6504 K), so that
// tunings naming "D65" and "6500K" agree.
constexpr NamedLight named_lights[] = {
    {"A", 2856.0},    {"B", 4874.0},    {"C", 6774.0},    {"D50", 5000.0},  {"D55", 5500.0},  {"D65", 6500.0},
    {"D75", 7500.0},  {"E", 5454.0},    {"F1", 6430.0},   {"F2", 4230.0},   {"F3", 3450.0},   {"F4", 2940.0},
    {"F5", 6350.0},   {"F6", 4150.0},   {"F7", 6500.0},   {"F8", 5000.0},   {"F9", 4150.0},   {"F10", 5000.0},
    {"F11", 4000.0},  {"F12", 3000.0},  {"TL84", 4000.0}, {"CWF", 4150.0},  {"U30", 3000.0},  {"TL83", 3000.0},
};

// Reads names such as "5000K". The leading digit is required because strtod would also accept
// spaces, signs, "inf" and "nan"; the size test comes first so that back() is never called on an
// empty string.
std::optional<double> kelvin_of_number(const std::string& name) {
    if (name.size() < 2 || (name.back() != 'K' && name.back() != 'k') || !std::isdigit(static_cast<unsigned char>(name[0]))) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double kelvin = std::strtod(name.c_str(), &end);
    // Parsing must stop exactly at the final K: "50x0K" stops after 50 and is refused. The finite
    // test catches overflow, as in "1e999K".
    if (end != name.c_str() + name.size() - 1 || !std::isfinite(kelvin) || kelvin <= 0.0) {
        return std::nullopt;
    }
    return kelvin;
}

}  // namespace

std::optional<double> kelvin_of_light_name(const std::string& name) {
    if (const auto kelvin = kelvin_of_number(name)) {
        return kelvin;
    }
    // The comparison is exact, so "d65" finds nothing.
    for (const NamedLight& light : named_lights) {
        if (name == light.name) {
            return light.kelvin;
        }
    }
    return std::nullopt;
}

// The conversion is its own inverse: 5000 K is 200 mired, and 200 gives 5000 back. The argument
// must not be zero.
double mired_of_kelvin(double kelvin) { return 1e6 / kelvin; }

// Sorting from the highest kelvin down makes the points run in rising mired.
ColourTemperatureLocus::ColourTemperatureLocus(std::vector<LocusPoint> sources) {
    std::sort(sources.begin(), sources.end(), [](const LocusPoint& x, const LocusPoint& y) { return x.kelvin > y.kelvin; });
    for (std::size_t first = 0; first < sources.size();) {
        std::size_t end = first;
        double r = 0.0;
        double b = 0.0;
        // Sources at the same temperature are averaged into one point, so neighbouring points
        // differ in temperature.
        for (; end < sources.size() && sources[end].kelvin == sources[first].kelvin; ++end) {
            r += sources[end].r;
            b += sources[end].b;
        }
        const auto count = static_cast<double>(end - first);
        points_.push_back({r / count, b / count, mired_of_kelvin(sources[first].kelvin)});
        first = end;
    }
}

// Finds the nearest place on the line through the points and returns its temperature and distance.
std::optional<ColourTemperatureEstimate> ColourTemperatureLocus::estimate(double r, double b) const {
    if (points_.empty() || !std::isfinite(r) || !std::isfinite(b)) {
        return std::nullopt;
    }
    // Seeding with the first point lets a locus of one point give an answer without entering the
    // loop.
    double best_distance = std::hypot(r - points_[0].r, b - points_[0].b);
    double best_mired = points_[0].mired;
    for (std::size_t i = 1; i < points_.size(); ++i) {
        const Point& from = points_[i - 1];
        const Point& to = points_[i];
        const double dr = to.r - from.r;
        const double db = to.b - from.b;
        const double length_squared = dr * dr + db * db;
        // Two temperatures may share one chromaticity; the test avoids dividing by zero.
        const double along = length_squared > 0.0 ? ((r - from.r) * dr + (b - from.b) * db) / length_squared : 0.0;
        // Clamping stops estimates from running past the warmest or coolest source.
        const double t = std::clamp(along, 0.0, 1.0);
        const double distance = std::hypot(r - (from.r + t * dr), b - (from.b + t * db));
        if (distance < best_distance) {
            best_distance = distance;
            // Interpolation is in mired, not kelvin: halfway from 6500 K to 5000 K is 176.9 mired,
            // about 5652 K rather than 5750 K.
            best_mired = from.mired + t * (to.mired - from.mired);
        }
    }
    return ColourTemperatureEstimate{1e6 / best_mired, best_distance};
}

}  // namespace host
