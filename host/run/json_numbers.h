// Numbers in JSON: range-checked integers and floats, floats kept as their shortest text.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace host {

// A finite value becomes the double of its shortest decimal text, so that the shortest text of
// that double (json_line_text) reads back, as a double rounded to float, to exactly `value`.
// NaN and the infinities become the strings "NaN", "Infinity" and "-Infinity".
nlohmann::ordered_json float_to_json(float value);

// Reads a JSON number within the range of float (rounded to the nearest float), or one of
// the three strings above. Throws std::invalid_argument saying what was expected.
float float_from_json(const nlohmann::json& value);

// Reads a JSON integer within the range of Int (std::int64_t, std::int32_t, std::uint32_t or
// std::uint8_t). A number with a fraction or exponent is refused like any other kind. Throws
// std::invalid_argument saying what was expected.
template <typename Int>
Int integer_from_json(const nlohmann::json& value);

}  // namespace host
