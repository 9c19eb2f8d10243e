// Tests of the range-checked JSON numbers and the JSON form of non-finite floats.
#include "run/json_numbers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Checks how the host converts floats and integers to and from JSON values, and which values it
// refuses. Non-finite floats travel as three exact strings, while finite ones must lie within the
// range of a float. The integer tests go through expect_integer, which parses JSON text so that
// the parser itself decides whether a number is signed, unsigned or floating. A refusal is a
// std::invalid_argument, and the last test fixes the wording of one.
TEST(JsonNumbers, WritesAndReadsNonFiniteFloatsAsNamedStrings) {
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(host::float_to_json(std::numeric_limits<float>::quiet_NaN()), "NaN");
    EXPECT_EQ(host::float_to_json(infinity), "Infinity");
    EXPECT_EQ(host::float_to_json(-infinity), "-Infinity");
    EXPECT_TRUE(std::isnan(host::float_from_json("NaN")));
    EXPECT_EQ(host::float_from_json("Infinity"), infinity);
    EXPECT_EQ(host::float_from_json("-Infinity"), -infinity);
}

TEST(JsonNumbers, ReadsFloatsWithinTheirRangeOnly) {
    EXPECT_EQ(host::float_from_json(0.1), 0.1f);
    // 16777217 is 2^24 + 1, which no float can hold, so it rounds to 16777216: lost precision is
    // accepted, only the range is checked.
    EXPECT_EQ(host::float_from_json(16777217), 16777216.0f);
    // This double is exactly FLT_MAX, so the limits themselves still belong to the range.
    EXPECT_EQ(host::float_from_json(3.4028234663852886e38), FLT_MAX);
    EXPECT_EQ(host::float_from_json(-3.4028234663852886e38), -FLT_MAX);
    // "nan" fails because the names are matched with their case, and "1.5" because a number in a
    // string is not a number.
    for (const json& refused : {json(3.5e38), json(-1e39), json("nan"), json("1.5"), json(true), json(nullptr),
                                json::array({1.0})}) {
        EXPECT_THROW(host::float_from_json(refused), std::invalid_argument) << refused;
    }
}

template <typename Int>
void expect_integer(const char* text, bool accepted) {
    const json value = json::parse(text);
    if (accepted) {
        // Comparing as text shows that the sign and every digit survived the conversion.
        EXPECT_EQ(std::to_string(+host::integer_from_json<Int>(value)), text);
    } else {
        EXPECT_THROW(host::integer_from_json<Int>(value), std::invalid_argument) << text;
    }
}

TEST(JsonNumbers, ReadsIntegersWithinTheRangeOfTheirType) {
    expect_integer<std::int32_t>("2147483647", true);
    expect_integer<std::int32_t>("-2147483648", true);
    expect_integer<std::int32_t>("2147483648", false);
    expect_integer<std::int32_t>("-2147483649", false);
    expect_integer<std::uint32_t>("4294967295", true);
    expect_integer<std::uint32_t>("0", true);
    expect_integer<std::uint32_t>("4294967296", false);
    expect_integer<std::uint32_t>("-1", false);
    expect_integer<std::uint8_t>("255", true);
    expect_integer<std::uint8_t>("256", false);
    expect_integer<std::uint8_t>("-1", false);
    expect_integer<std::int64_t>("9223372036854775807", true);
    expect_integer<std::int64_t>("-9223372036854775808", true);
    // 2^63 is parsed as an unsigned 64-bit number; a plain cast to std::int64_t would make it
    // negative instead of refusing it.
    expect_integer<std::int64_t>("9223372036854775808", false);
    // 1.0 and 1e2 have whole values, but the parser stores them as floating-point numbers, and the
    // kind decides.
    for (const char* other_kind : {"1.0", "1e2", "\"1\"", "true", "null", "[1]"}) {
        expect_integer<std::int32_t>(other_kind, false);
    }
}

TEST(JsonNumbers, SaysWhatWasExpected) {
    try {
        host::integer_from_json<std::uint8_t>(json(300));
        FAIL() << "accepted 300";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "expected an integer from 0 to 255, got 300");
    }
}

}  // namespace
