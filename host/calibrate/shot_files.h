// The shots calibrate reads: labelled frame lines, or CSV rows of ct, r_over_g and b_over_g.
#pragma once

#include <string>
#include <vector>

#include "calibrate/curve_fit.h"

namespace host::calibrate {

// The shots of one input. A file whose name ends in ".csv" holds a header row naming the
// columns "ct", "r_over_g" and "b_over_g" (any order; other columns are ignored) and one shot
// a row. Any other file (or "-", standard input) holds frame lines: every line with a "truth"
// is a shot, its "rgb" [R/G, G, B/G] the card's white and meta.<ct_key> its colour
// temperature (kelvin, or a name such as "5000K" or "D65"); lines without a truth are
// skipped. Throws std::runtime_error naming the file, the line and what is wrong, and for an
// input without any shot.
std::vector<Shot> read_shots(const std::string& input, const std::string& ct_key);

}  // namespace host::calibrate
