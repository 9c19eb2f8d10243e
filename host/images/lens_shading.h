// Per-channel lens-shading gains from a table file.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace host::images {

// A table of gains over the image: {"width": W, "height": H, "r": [...], "g": [...], "b": [...]},
// W x H gains per channel in row-major order, each cell's gain at the cell's centre.
class LensShading {
public:
    // Throws std::runtime_error naming `file` and the member that is wrong.
    static LensShading read(const std::string& file);

    // The gains at (u, v), fractions of the image's width and height, interpolated bilinearly
    // between cell centres and flat beyond the outer ones.
    std::array<double, 3> gains_at(double u, double v) const;

private:
    unsigned width_ = 0;
    unsigned height_ = 0;
    std::array<std::vector<double>, 3> gains_;
};

}  // namespace host::images
