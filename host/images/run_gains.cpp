// The AWB's result for one scene, from the output lines of a run.
#include "images/run_gains.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/input_file.h"
#include "json_input.h"

namespace host::images {

namespace {

using json = nlohmann::json;

// Reads the triple from an array by index or from an object by the given keys. An entry missing
// there becomes null and fails the number test, so one bad entry voids the whole triple. Array
// elements after the third are ignored.
std::optional<std::array<double, 3>> positive_triple(const json& value, const char* first, const char* second,
                                                     const char* third) {
    std::array<double, 3> triple{};
    const char* keys[3] = {first, second, third};
    for (std::size_t c = 0; c < 3; ++c) {
        const json& entry = value.is_array() ? (c < value.size() ? value[c] : json()) : value.value(keys[c], json());
        if (!entry.is_number() || !(entry.get<double>() > 0.0) || !std::isfinite(entry.get<double>())) {
            return std::nullopt;
        }
        triple[c] = entry.get<double>();
    }
    return triple;
}

// The scene is compared as a JSON value, so a line whose scene is missing or is a number does not
// match and needs no conversion.
bool is_scene(const json& line, const std::string& scene) {
    const auto meta = line.find("meta");
    return meta != line.end() && meta->is_object() && meta->value("scene", json()) == scene;
}

}  // namespace

// Reads the file to its end and overwrites the result at each match, which is how the last one
// wins. Lines of other scenes or without the port are skipped. A line that fails to parse ends the
// search with an error wherever it stands, and so do unusable gains of the wanted scene, even if a
// good line follows.
SceneResult scene_result(const std::string& file, const std::string& scene, const std::string& block) {
    base::refuse_irregular_input(file);
    std::ifstream in(file);
    if (!in) {
        throw std::runtime_error(file + ": cannot be opened");
    }
    // The port is a single flat key inside "out", not a path through nested objects: block "awb"
    // gives the key "awb.awb_gains".
    const std::string port = block + ".awb_gains";
    std::optional<SceneResult> found;
    std::string text;
    for (std::size_t number = 1; std::getline(in, text); ++number) {
        json line;
        try {
            line = parse_json(text);
        } catch (const std::invalid_argument& error) {
            throw std::runtime_error(file + ": line " + std::to_string(number) + ": not JSON: " + error.what());
        }
        if (!line.is_object() || !is_scene(line, scene)) {
            continue;
        }
        const json out = line.value("out", json::object());
        if (!out.is_object() || !out.contains(port)) {
            continue;
        }
        const auto gains = positive_triple(out[port], "r", "g", "b");
        if (!gains) {
            throw std::runtime_error(file + ": the gains of scene \"" + scene + "\" are not numbers above 0");
        }
        SceneResult result{*gains, std::nullopt};
        const json truth = line.value("truth", json::object());
        if (truth.is_object() && truth.contains("rgb")) {
            // The truth is optional, so entries that are not positive numbers leave it empty,
            // whereas bad gains above are an error.
            result.truth = positive_triple(truth["rgb"], "", "", "");
        }
        found = result;
    }
    if (!found) {
        throw std::runtime_error(file + ": no output line of scene \"" + scene + "\" with gains on " + port);
    }
    return *found;
}

}  // namespace host::images
