// Tests of the shortest number text of the output lines against the trial-and-error printf texts it replaced.
#include "run/shortest_number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "../text_checks.h"

namespace {

// The naive form: the fewest "%.Ne" digits that read back, plain "%.Nf" for exponents -4 to 15.
std::string naive_text(double value) {
    // The value has to be finite: the text of a NaN or an infinity has no 'e' for strchr to find.
    // The buffer is ample, as the longest "%.16e" text has 24 characters.
    char text[64];
    int digits = 1;
    // 17 significant digits are enough for any finite double to read back, so the loop ends with a
    // match.
    for (; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    if (exponent >= -4 && exponent <= 15) {
        // The digits left after the point: 123456.789 has 9 digits and exponent 5, so 9 - 1 - 5 =
        // 3. For 100.0 it is 1 - 1 - 2 = -2, which becomes 0 and gives "100".
        std::snprintf(text, sizeof text, "%.*f", digits - 1 - exponent > 0 ? digits - 1 - exponent : 0, value);
    }
    std::string number = text;
    // "100" becomes "100.0", while "1e+16" already shows that it is a floating-point number.
    if (number.find_first_of(".e") == std::string::npos) {
        number += ".0";
    }
    return number;
}

// The naive float form: the fewest "%.Ng" digits that read back both as a float and through a double.
double naive_decimal_double(float value) {
    for (int digits = 1; digits <= 9; ++digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        const double parsed = std::strtod(text, nullptr);
        // The two readings can differ: going through a double rounds twice, which may end at the
        // neighbouring float.
        if (std::strtof(text, nullptr) == value && static_cast<float>(parsed) == value) {
            return parsed;
        }
    }
    return static_cast<double>(value);
}

std::string text_of(double value) {
    std::string text;
    host::append_shortest_text(text, value);
    return text;
}

using host_test::significant_digits;

// Copying the bytes is the defined way to reread bits as a number. Bits must be as large as Float;
// the template does not check it.
template <typename Float, typename Bits>
Float from_bits(Bits bits) {
    Float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Unlike ==, this tells -0.0 from 0.0, so a lost sign is noticed.
template <typename Float>
bool same_bits(Float a, Float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Equal to the naive text wherever that is as short; never longer, and always the same value.
void expect_like_naive(double value) {
    const std::string text = text_of(value);
    const std::string naive = naive_text(value);
    EXPECT_TRUE(same_bits(std::strtod(text.c_str(), nullptr), value)) << text;
    // The naive text can be longer. printf gives the nearest decimal of N digits, and just above a
    // power of two's narrower lower gap that one may not read back while another of N digits does.
    EXPECT_LE(significant_digits(text), significant_digits(naive)) << text << " against " << naive;
    if (significant_digits(text) == significant_digits(naive)) {
        EXPECT_EQ(text, naive);
    }
}

TEST(NumberText, WritesTheFormOfTheOutputLines) {
    // The cases include both ends of the plain form: 0.0001 and 1e15 are written out, 0.00001 and
    // 1e16 take an exponent. NaN and the infinities become null, since JSON has no numbers for
    // them.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "1e-05"},
        {1.5e-5, "1.5e-05"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e+16"},
        {1.9089614e20, "1.9089614e+20"},
        {123456.789, "123456.789"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {-DBL_MAX, "-1.7976931348623157e+308"},
        {DBL_MIN, "2.2250738585072014e-308"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text_of(c.value), c.text);
        // The naive form works for finite values only.
        if (std::isfinite(c.value)) {
            expect_like_naive(c.value);
        }
    }
}

TEST(NumberText, DoublesMatchTheNaiveTextOnRandomAndEdgeValues) {
    // A fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937_64 random(2024);
    for (int i = 0; i < 20000; ++i) {
        // Random bits spread over all exponents, where random numbers would crowd near the top of
        // their range. Some patterns are NaN or infinity and are left out.
        const double value = from_bits<double>(static_cast<std::uint64_t>(random()));
        if (std::isfinite(value)) {
            expect_like_naive(value);
        }
    }
    // Whole numbers, subnormals and neighbours of powers of ten and of two.
    for (int i = 0; i < 2000; ++i) {
        expect_like_naive(static_cast<double>(random() % 100000000));
        // Below 2^52 only fraction bits are set and the exponent bits are zero, which gives a
        // subnormal or 0.
        expect_like_naive(from_bits<double>(static_cast<std::uint64_t>(random() % (std::uint64_t{1} << 52))));
        // Exponents from -300 to 299, which keeps both neighbours finite.
        const double decade = std::pow(10.0, static_cast<int>(random() % 600) - 300);
        expect_like_naive(std::nextafter(decade, 0.0));
        expect_like_naive(std::nextafter(decade, DBL_MAX));
        // At a power of two the gap to the next lower double is half the gap above, a special case
        // for a shortest-text search.
        expect_like_naive(std::ldexp(1.0, static_cast<int>(random() % 2000) - 1000));
    }
}

// The double of a float's shortest text reads back to the float and writes as that text.
void expect_float(float value) {
    // Not the float simply widened: 0.1f widened would be written as 0.10000000149011612, while
    // the decimal double gives 0.1.
    const double decimal = host::shortest_decimal_double(value);
    EXPECT_TRUE(same_bits(static_cast<float>(decimal), value)) << decimal;
    const std::string text = text_of(decimal);
    // A reader may parse the text as a float directly or, as in the next check, as a double first.
    // Both have to arrive at the same float.
    EXPECT_TRUE(same_bits(std::strtof(text.c_str(), nullptr), value)) << text;
    EXPECT_TRUE(same_bits(static_cast<float>(std::strtod(text.c_str(), nullptr)), value)) << text;
    const double naive = naive_decimal_double(value);
    const std::string naive_written = text_of(naive);
    EXPECT_LE(significant_digits(text), significant_digits(naive_written)) << text << " against " << naive_written;
    if (significant_digits(text) == significant_digits(naive_written)) {
        EXPECT_TRUE(same_bits(decimal, naive)) << text << " against " << naive_written;
    }
}

TEST(NumberText, FloatsReadBackAndMatchTheNaiveTextOnRandomAndEdgeValues) {
    // Some literals are not floats themselves: 16777217.0f rounds to 16777216 and 8388608.5f to
    // 8388608, so these test the ends of the whole-number and half-step ranges.
    const float cases[] = {0.0f,    -0.0f,      1.0f,       7.0f,        16777216.0f, 16777217.0f, 0.1f,
                           1e-45f,  -1e-45f,    FLT_MIN,    1e-40f,      FLT_MAX,     -FLT_MAX,    1.0058824f,
                           1e10f,   123456.79f, 1.0f / 3.0f, 8388608.5f, 3e-5f,       2.5e15f,     1e16f,
                           7.038531e-26f, -7.038531e-26f};
    for (const float value : cases) {
        expect_float(value);
    }
    // The one float whose shortest text reads back through a double as its neighbour.
    EXPECT_EQ(text_of(host::shortest_decimal_double(7.038531e-26f)), "7.0385307e-26");
    std::mt19937 random(777);
    for (int i = 0; i < 50000; ++i) {
        const float value = from_bits<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(value)) {
            expect_float(value);
        }
        // Goes beyond 2^24 = 16777216, above which a float can no longer hold every whole number.
        expect_float(static_cast<float>(random() % 20000000));
        // Below 2^23 only fraction bits are set: the subnormal floats and 0.
        expect_float(from_bits<float>(static_cast<std::uint32_t>(random() % (1u << 23))));
    }
}

}  // namespace
