// A chromaticity on the unit scale, shared by the synthetic camera and the white-point curve.
#pragma once

namespace host {

// r = R/(R+G+B), b = B/(R+G+B).
struct Chromaticity {
    double r = 0.0;
    double b = 0.0;
};

}  // namespace host
