// The AWB's light sources from a pipeline file, and a white-point curve from its file.
#include "light_sources.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/input_file.h"
#include "json_input.h"
#include "output_reader.h"

namespace host::report {

namespace {

using nlohmann::json;

// config["set"]["key"], or config["set.key"].
const json* set_member(const json& config, const std::string& set, const std::string& key) {
    const auto nested = config.find(set);
    if (nested != config.end() && nested->is_object() && nested->contains(key)) {
        return &(*nested)[key];
    }
    const auto flat = config.find(set + "." + key);
    return flat == config.end() ? nullptr : &*flat;
}

template <typename Value>
std::vector<Value> list_member(const json& config, const std::string& set, const std::string& key) {
    const json* list = set_member(config, set, key);
    if (list == nullptr) {
        return {};
    }
    try {
        return list->get<std::vector<Value>>();
    } catch (const json::exception&) {
        throw std::runtime_error("the AWB configuration's \"" + set + "." + key + "\" is not a list of " +
                                 (std::is_same<Value, std::string>::value ? "names" : "numbers"));
    }
}

void add_set(const json& config, const std::string& set, std::vector<LightSourceMark>& sources) {
    const auto names = list_member<std::string>(config, set, "illuminants");
    const auto r = list_member<double>(config, set, "wb_r");
    const auto b = list_member<double>(config, set, "wb_b");
    const auto spread = list_member<double>(config, set, "std");
    const auto weight = list_member<double>(config, set, "weight");
    if (r.size() != names.size() || b.size() != names.size() || spread.size() != names.size() ||
        weight.size() != names.size()) {
        throw std::runtime_error("the AWB configuration's \"" + set + "\" lists differ in length");
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        sources.push_back({names[i], set, {512.0 * r[i], 512.0 * b[i]}, spread[i], weight[i]});
    }
}

}  // namespace

const BlockEntry& find_awb_block(const PipelineLayout& pipeline, const std::filesystem::path& file,
                                 const std::string& awb_block) {
    for (const BlockEntry& block : pipeline.blocks) {
        if (awb_block.empty() ? block.type == "AWB" : block.name == awb_block) {
            return block;
        }
    }
    throw std::runtime_error(
        file.string() + ": no " +
        (awb_block.empty() ? std::string("block of type \"AWB\"") : "block \"" + awb_block + "\""));
}

std::vector<LightSourceMark> configured_light_sources(const json& config) {
    std::vector<LightSourceMark> sources;
    add_set(config, "indoor", sources);
    add_set(config, "outdoor", sources);
    return sources;
}

std::vector<CurveKnot> read_white_point_curve(const std::string& path) {
    base::refuse_irregular_input(path);
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file) {
        throw std::runtime_error("cannot read the curve file " + path);
    }
    try {
        const json curve = parse_json(text.str());
        const auto r_over_g = curve.at("r_over_g").get<std::vector<double>>();
        const auto b_over_g = curve.at("b_over_g").get<std::vector<double>>();
        if (r_over_g.size() != b_over_g.size() || r_over_g.size() != curve.at("ct").size()) {
            throw std::invalid_argument("\"ct\", \"r_over_g\" and \"b_over_g\" differ in length");
        }
        const auto ct = curve.at("ct").get<std::vector<double>>();
        std::vector<CurveKnot> knots;
        for (std::size_t i = 0; i < r_over_g.size(); ++i) {
            if (!(std::isfinite(ct[i]) && ct[i] > 0.0) || (i > 0 && !(ct[i] > ct[i - 1]))) {
                throw std::invalid_argument("\"ct\" must hold ascending temperatures above 0");
            }
            knots.push_back({ct[i], chromaticity_512(r_over_g[i], 1.0, b_over_g[i])});
        }
        return knots;
    } catch (const std::exception& error) {
        throw std::runtime_error(path + ": " + error.what());
    }
}

}  // namespace host::report
