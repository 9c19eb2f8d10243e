// Numbers in JSON: range-checked integers and floats, floats kept as their shortest text.
#include "run/json_numbers.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "run/shortest_number_text.h"

namespace host {

namespace {

// Turns floats into JSON values, and reads floats and integers back with a range check. JSON has
// no number for NaN or the infinities, so these three texts stand for them, and writer and reader
// must use the same ones. A value that does not fit is refused with std::invalid_argument and is
// not clamped.
constexpr const char* nan_text = "NaN";
constexpr const char* infinity_text = "Infinity";
constexpr const char* minus_infinity_text = "-Infinity";

}  // namespace

nlohmann::ordered_json float_to_json(float value) {
    if (std::isnan(value)) {
        return nan_text;
    }
    if (std::isinf(value)) {
        return value > 0 ? infinity_text : minus_infinity_text;
    }
    // Widening the float directly would bring its binary error into the text: 0.1f would be
    // written as 0.10000000149011612 instead of 0.1.
    return shortest_decimal_double(value);
}

float float_from_json(const nlohmann::json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text == nan_text) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        if (text == infinity_text) {
            return std::numeric_limits<float>::infinity();
        }
        if (text == minus_infinity_text) {
            return -std::numeric_limits<float>::infinity();
        }
    }
    // A string other than the three above also ends up here and is refused, so "nan" in lower case
    // is an error.
    if (!value.is_number()) {
        throw std::invalid_argument("expected a 32-bit float (a number, \"NaN\", \"Infinity\" or \"-Infinity\"), got " +
                                    shown(value));
    }
    const double number = value.get<double>();
    // The check comes before the cast because converting a double beyond the range of float is
    // undefined behaviour. 1e39 is refused, as FLT_MAX is about 3.4e38. Written as a negation, the
    // test refuses a NaN double as well.
    if (!(std::fabs(number) <= static_cast<double>(FLT_MAX))) {
        throw std::invalid_argument("expected a 32-bit float, got " + shown(value) + ", beyond its range");
    }
    return static_cast<float>(number);
}

template <typename Int>
Int integer_from_json(const nlohmann::json& value) {
    const auto lowest = std::numeric_limits<Int>::min();
    const auto highest = std::numeric_limits<Int>::max();
    // The unsigned kind must be asked first, because is_number_integer() is true for it too. Read
    // as std::int64_t, a number above that type's range would turn negative. For std::uint8_t, 300
    // is above 255 and falls through to the throw.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(highest)) {
            return static_cast<Int>(number);
        }
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // A negative number must not reach the unsigned comparison, where -5 would become a huge
        // value and be refused for std::int32_t. For the unsigned types the lowest value is 0, so
        // -5 already fails the first test.
        if (number >= static_cast<std::int64_t>(lowest) &&
            (number < 0 || static_cast<std::uint64_t>(number) <= static_cast<std::uint64_t>(highest))) {
            return static_cast<Int>(number);
        }
    }
    throw std::invalid_argument("expected an integer from " + std::to_string(+lowest) + " to " +
                                std::to_string(+highest) + ", got " + shown(value));
}

// The template's body is visible only in this file, so a type needs a line here before other files
// can link against it.
template std::int64_t integer_from_json<std::int64_t>(const nlohmann::json&);
template std::int32_t integer_from_json<std::int32_t>(const nlohmann::json&);
template std::uint32_t integer_from_json<std::uint32_t>(const nlohmann::json&);
template std::uint8_t integer_from_json<std::uint8_t>(const nlohmann::json&);

}  // namespace host
