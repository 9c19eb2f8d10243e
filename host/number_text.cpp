// Shortest round-trip text of floating-point numbers, as the output lines write them.
#include "number_text.h"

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

// Decimal exponent of an exponent-notation text, from its part after the 'e'.
int exponent_of(const char* e, const char* end) {
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    return exponent;
}

}  // namespace

void append_shortest_text(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[text_capacity];
    const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    const char* const e = static_cast<const char*>(std::memchr(text, 'e', static_cast<std::size_t>(end - text)));
    const int exponent = exponent_of(e, end);
    if (exponent < -4 || exponent > 15) {
        out.append(text, static_cast<std::size_t>(end - text));
        return;
    }
    // Plain notation from the same digits: the sign, the leading digit and those after the point.
    const char* digit = text;
    if (*digit == '-') {
        out += '-';
        ++digit;
    }
    char digits[20];
    std::size_t count = 0;
    for (; digit != e; ++digit) {
        if (*digit != '.') {
            digits[count++] = *digit;
        }
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits, count);
        return;
    }
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (count <= whole) {
        out.append(digits, count);
        out.append(whole - count, '0');
        out += ".0";
        return;
    }
    out.append(digits, whole);
    out += '.';
    out.append(digits + whole, count - whole);
}

double shortest_decimal_double(float value) {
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
