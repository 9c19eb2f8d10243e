// JSON form of the values in the debug-data store.
#include "run/debug_value_json.h"

#include <variant>

#include <nlohmann/json.hpp>

#include "run/json_numbers.h"

namespace host {

namespace {

using nlohmann::ordered_json;

// Turns a debug value into JSON by visiting its current alternative and letting overload
// resolution choose the conversion. Lists and plots recurse, so a multi-plot passes through its
// plots and their x and y lists down to single numbers. Images instead hand their members straight
// to the JSON library.
ordered_json to_json(const std::string& value) { return value; }
ordered_json to_json(int value) { return value; }
ordered_json to_json(float value) { return float_to_json(value); }
ordered_json to_json(bool value) { return value; }
// Declared ahead of the list template, whose unqualified call sees by ordinary lookup only the
// overloads declared before it.
ordered_json to_json(const DebugFormats::XYdata& value);

template <typename T>
ordered_json to_json(const std::vector<T>& values) {
    ordered_json array = ordered_json::array();
    // The JSON class has no reserve of its own, so the underlying array is reached by reference.
    array.get_ref<ordered_json::array_t&>().reserve(values.size());
    for (const auto& value : values) {
        array.push_back(to_json(value));
    }
    return array;
}

ordered_json to_json(const DebugFormats::XYdata& value) { return {{"x", to_json(value.x)}, {"y", to_json(value.y)}}; }

ordered_json to_json(const DebugFormats::MultiPlot& value) { return {{"plots", to_json(value.plots)}}; }

template <typename Image>
ordered_json image_to_json(const Image& value) {
    return {{"width", value.width}, {"height", value.height}, {"pixels", value.pixels}};
}

ordered_json to_json(const DebugFormats::BWImage& value) { return image_to_json(value); }
ordered_json to_json(const DebugFormats::RGBImage& value) { return image_to_json(value); }

}  // namespace

ordered_json debug_value_to_json(const DebugValue& value) {
    return std::visit([](const auto& alternative) { return to_json(alternative); }, value);
}

}  // namespace host
