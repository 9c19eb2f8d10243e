// Shortest round-trip text of floating-point numbers, as the output lines write them.
#pragma once

#include <string>

namespace host {

// Appends the fewest significant digits that read back to exactly `value` (std::to_chars's
// shortest form), in plain notation for decimal exponents from -4 to 15 ("0.0001", "100.0":
// a whole number keeps a ".0" so that readers still see a floating-point number) and in
// printf's exponent notation beyond ("1e-05", "1.9089614e+20"). Non-finite values append "null".
void append_shortest_text(std::string& out, double value);

// The double nearest to the shortest decimal text that reads back to the finite `value` as a
// float, so that the shortest text of that double is the float's own shortest text and reads
// back, directly as a float or through a double, to exactly `value`.
double shortest_decimal_double(float value);

}  // namespace host
