// Shortest round-trip text of floating-point numbers, as the output lines write them.
#include "run/shortest_number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace host {

namespace {

// Room for the longest shortest text of a double in exponent notation
// ("-2.2250738585072014e-308") and for its plain form, at most 15 leading or 4 leading zeros
// more.
constexpr int text_capacity = 48;
// Significant digits that always read back to the same float.
constexpr int max_float_digits = 9;

}  // namespace

void append_shortest_text(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";  // most cells of a map's weights
        return;
    }
    char text[text_capacity];
    const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    const char* e = text;
    while (*e != 'e') {
        ++e;
    }
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    if (exponent < -4 || exponent > 15) {
        out.append(text, static_cast<std::size_t>(end - text));
        return;
    }
    // Plain notation from the same digits: sign, leading zeros, the digits with the point
    // among them, trailing zeros, written to a buffer and appended at once.
    char plain[text_capacity];
    char* to = plain;
    const char* digit = text;
    if (*digit == '-') {
        *to++ = *digit++;
    }
    if (exponent < 0) {
        *to++ = '0';
        *to++ = '.';
        for (int zero = -1; zero > exponent; --zero) {
            *to++ = '0';
        }
    }
    int before_point = exponent < 0 ? -1 : exponent + 1;  // digits still to write before the point
    for (; digit != e; ++digit) {
        if (*digit == '.') {
            continue;
        }
        if (before_point == 0) {
            *to++ = '.';
        }
        *to++ = *digit;
        --before_point;
    }
    if (before_point >= 0) {
        for (; before_point > 0; --before_point) {
            *to++ = '0';
        }
        *to++ = '.';
        *to++ = '0';
    }
    out.append(plain, static_cast<std::size_t>(to - plain));
}

double shortest_decimal_double(float value) {
    if (value == 0.0f) {
        return static_cast<double>(value);  // +-0, exactly
    }
    char text[text_capacity];
    // Exponent notation: the plain form of a large whole float is its exact value, not its
    // shortest digits.
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    double parsed = 0.0;
    std::from_chars(text, end, parsed);
    // Of all floats only 7.038531e-26 and its negative have a shortest text whose double
    // rounds to a neighbour of the float; they take the fewest digits of printf's "%.Ng"
    // that read back both ways (an exhaustive check of every float found no other).
    for (int digits = 1; static_cast<float>(parsed) != value && digits <= max_float_digits; ++digits) {
        end = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, digits)
                  .ptr;
        float direct = 0.0f;
        std::from_chars(text, end, direct);
        if (direct == value) {
            std::from_chars(text, end, parsed);
        }
    }
    return parsed;
}

}  // namespace host
