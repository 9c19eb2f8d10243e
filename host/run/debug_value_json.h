// JSON form of the values in the debug-data store.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "lumenta_algo_tools/debug_data.h"

namespace host {

// Strings, ints and bools as JSON values, floats as by float_to_json, lists as arrays, the
// plot kinds as {"x": [...], "y": [...]} (a multi-plot as {"plots": [...]}), images as
// {"width", "height", "pixels"}.
nlohmann::ordered_json debug_value_to_json(const DebugValue& value);

}  // namespace host
