// Tests of the output line text: shortest round-trip numbers, replaced invalid UTF-8.
#include "run/output_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "../text_checks.h"
#include "run/json_numbers.h"

namespace {

using nlohmann::ordered_json;

// Checks that numbers in an output line are written with as few digits as possible and still read
// back unchanged, and that other values become compact JSON. Floats pass through float_to_json and
// json_line_text, and the text is compared with the shortest one found by trial. Comparing bits
// rather than values matters for zero, since -0.0f == 0.0f would hide a lost sign.
std::uint32_t bits_of(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The fewest significant digits of a "%.Ng" text that reads back to `value`, found by trying.
int shortest_digits(float value) {
    // Needs no upper limit for finite floats, as nine significant digits identify each of them.
    // NaN must not be passed: it equals nothing, so the loop would not end.
    for (int digits = 1;; ++digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            return digits;
        }
    }
}

using host_test::significant_digits;

void expect_shortest_round_trip(float value) {
    const std::string text = host::json_line_text(host::float_to_json(value));
    // Reads the text as a double and then narrows it, so the digits must survive that second
    // rounding too.
    const float read_back = static_cast<float>(std::strtod(text.c_str(), nullptr));
    EXPECT_EQ(bits_of(read_back), bits_of(value)) << text;
    EXPECT_LE(significant_digits(text), shortest_digits(value)) << text;
}

TEST(JsonNumbers, WritesFloatsAsTheShortestTextThatReadsBackTheSameBits) {
    // Among them are 2^24, the largest, smallest normal and smallest subnormal floats, and both
    // zeros.
    const float cases[] = {0.1f, 1.0f / 3.0f, 16777216.0f, FLT_MAX, -FLT_MAX, FLT_MIN, 1e-45f, -0.0f, 0.0f,
                           1.0058824f, 123456.79f, 1e10f, 7.0f};
    for (const float value : cases) {
        expect_shortest_round_trip(value);
    }
    std::mt19937 random(12345);
    for (int i = 0; i < 20000; ++i) {
        // Random bit patterns reach very small and very large magnitudes alike, and the fixed seed
        // repeats the same ones in each run.
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // NaN and the infinities are written as strings, so they have no digits to compare.
        if (std::isfinite(value)) {
            expect_shortest_round_trip(value);
        }
    }
}

TEST(OutputWriter, WritesDoublesAsTheirShortestText) {
    const double cases[] = {0.1, 1.0 / 3.0, 14.743861204622316, 1e300, 5e-324, 1.9089614e20, -2.5, 100.0};
    for (const double value : cases) {
        const std::string text = host::json_line_text(ordered_json(value));
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
        char shortest[32];
        // Seventeen digits are enough for any double, so the buffer ends up holding a text that
        // reads back; 0.1 already stops at one digit.
        for (int digits = 1; digits <= 17; ++digits) {
            std::snprintf(shortest, sizeof shortest, "%.*g", digits, value);
            if (std::strtod(shortest, nullptr) == value) {
                break;
            }
        }
        EXPECT_LE(significant_digits(text), significant_digits(shortest)) << text;
    }
    // The ".0" keeps a whole double a floating-point number for whoever reads the line.
    EXPECT_EQ(host::json_line_text(ordered_json(100.0)), "100.0");
    EXPECT_EQ(host::json_line_text(ordered_json(1.9089614e20)), "1.9089614e+20");
}

TEST(OutputWriter, WritesOtherValuesAsCompactJson) {
    // ordered_json keeps the keys in the order given, where plain json would sort them. The last
    // value is the largest unsigned 64-bit number, which a double could not hold exactly.
    const ordered_json line = {{"cycle", 3},     {"b", -4},  {"a", {true, nullptr, "x\"y"}},
                               {"empty", ordered_json::object()}, {"list", ordered_json::array()},
                               {"big", 18446744073709551615u}};
    EXPECT_EQ(host::json_line_text(line),
              R"({"cycle":3,"b":-4,"a":[true,null,"x\"y"],"empty":{},"list":[],"big":18446744073709551615})");
    // 0xff is never valid in UTF-8, and 0xc3 starts a two-byte character that is cut off. Each
    // becomes U+FFFD, in keys as well as values, where the library's default would be to throw.
    EXPECT_EQ(host::json_line_text(ordered_json{{"t\xff", "a\xc3"}}), "{\"t\xef\xbf\xbd\":\"a\xef\xbf\xbd\"}");
}

}  // namespace
