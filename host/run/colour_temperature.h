// Colour temperatures: of light-source names, and of a white estimate along a tuning's light sources.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

// The colour temperature in kelvin that a light-source name gives: "<number>K" (for example
// "5000K", "2850.5K"), or a standard illuminant of the table (nominal values: "D65" 6500,
// "A" 2856, "F11" 4000, ...; see colour_temperature.cpp). Empty for any other name.
std::optional<double> kelvin_of_light_name(const std::string& name);

// Mired, 10^6 / kelvin.
double mired_of_kelvin(double kelvin);

// A light source of a tuning: its unit-scale chromaticity (r = R/(R+G+B), b = B/(R+G+B)) and
// colour temperature.
struct LocusPoint {
    double r;
    double b;
    double kelvin;
};

struct ColourTemperatureEstimate {
    double kelvin;
    double distance;  // from the locus, unit-scale chromaticity
};

// The polyline through a tuning's light sources in order of mired; sources of the same colour
// temperature are one point at their mean chromaticity. A chromaticity's colour temperature is
// that of its nearest point on the polyline, interpolated linearly in mired along that
// segment; beyond an end it is the end's temperature.
class ColourTemperatureLocus {
public:
    ColourTemperatureLocus() = default;
    explicit ColourTemperatureLocus(std::vector<LocusPoint> sources);

    bool empty() const { return points_.empty(); }
    // Empty when the locus is empty or (r, b) is not finite.
    std::optional<ColourTemperatureEstimate> estimate(double r, double b) const;

private:
    struct Point {
        double r;
        double b;
        double mired;
    };
    std::vector<Point> points_;  // ascending mired, each mired once
};

}  // namespace host
