// A sensor's white-point curve: the white of a grey surface against colour temperature.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace host::images {

// {"ct": [...], "r_over_g": [...], "b_over_g": [...]}: kelvin ascending, the white's R/G and
// B/G at each, linear between the knots.
class WhiteCurve {
public:
    // Throws std::runtime_error naming `file` and the member that is wrong.
    static WhiteCurve read(const std::string& file);

    // [R/G, 1, B/G] at `kelvin`; beyond the ends, the end's white.
    std::array<double, 3> white_at(double kelvin) const;

private:
    std::vector<double> kelvin_;
    std::vector<double> r_over_g_;
    std::vector<double> b_over_g_;
};

}  // namespace host::images
