// The files a tune writes: one tuned pipeline per set, the fitted parameters and the report.
#include "tune/tune_output.h"

#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "base/output_file.h"
#include "base/text_file.h"
#include "run/pipeline_file.h"
#include "run/plugin_path.h"
#include "tune/tuned_configuration.h"

namespace host {

// Parses the set's pipeline file again instead of rebuilding it from the layout, so members the
// tune knows nothing about carry over unchanged, and ordered_json keeps them in the order of the
// file.
nlohmann::ordered_json tuned_pipeline(const LabelledSet& set, const nlohmann::json& config) {
    nlohmann::ordered_json pipeline = nlohmann::ordered_json::parse(read_text(set.files.pipeline));
    const std::string& block = set.layout.blocks[set.tuned_block].name;
    for (auto& entry : pipeline["blocks"]) {
        if (entry["name"] == block) {
            entry["config"] = nlohmann::ordered_json(config);
        }
    }
    // The paths come from the set's layout, not from the strings in the file. A file without
    // "plugins" gets no such member here. std::filesystem::absolute resolves a relative path
    // against the current folder, so that must not have changed since the layout's paths were
    // made.
    if (pipeline.contains("plugins")) {
        pipeline["plugins"] = nlohmann::ordered_json::array();
        for (const auto& plugin : set.layout.plugins) {
            pipeline["plugins"].push_back(std::filesystem::absolute(plugin).string());
        }
    }
    return pipeline;
}

// Expects the result of tuned_pipeline and should run once on it: the plug-in list is rebuilt from
// scratch, but the block and the connection are appended, so a second call would add both again.
void add_lux_switch(nlohmann::ordered_json& pipeline, const LabelledSet& set, double threshold_lux) {
    // A set that names no plug-ins gets the default one listed by its path, because the list
    // written below has to name it next to the scene plug-in.
    const std::vector<std::filesystem::path> loaded =
        set.layout.plugins.empty() ? std::vector<std::filesystem::path>{default_plugin_path()} : set.layout.plugins;
    pipeline["plugins"] = nlohmann::ordered_json::array();
    for (const auto& plugin : loaded) {
        pipeline["plugins"].push_back(std::filesystem::absolute(plugin).string());
    }
    pipeline["plugins"].push_back(scene_plugin_path().string());
    // Both limits get the same value, which leaves no band between them: with 1000, a lux below
    // 1000 means indoor and one above 1000 means outdoor.
    pipeline["blocks"].push_back({{"name", lux_switch_block},
                                  {"type", "LuxModeSwitch"},
                                  {"config",
                                   {{"indoor_below_lux", threshold_lux},
                                    {"outdoor_above_lux", threshold_lux},
                                    {"initial", auto_mode_of(LightSet::outdoor)}}}});
    if (!pipeline.contains("connections")) {
        pipeline["connections"] = nlohmann::ordered_json::array();
    }
    // Two plain strings in braces become a two-element JSON array, so a tuned block named "awb"
    // gives ["lux.mode_out", "awb.ZENTA_WhiteBalance"].
    pipeline["connections"].push_back({std::string(lux_switch_block) + ".mode_out",
                                       set.layout.blocks[set.tuned_block].name + ".ZENTA_WhiteBalance"});
}

void write_text_file(const std::filesystem::path& path, const std::string& text) {
    // The error_code overload reports a failure without throwing, so that the exception below can
    // name the folder. An existing folder is no error, and a bare file name such as "report.json"
    // has no parent, skips the creation and leaves `error` clear.
    std::error_code error;
    if (!path.parent_path().empty()) {
        std::filesystem::create_directories(path.parent_path(), error);
    }
    if (error) {
        throw std::runtime_error(path.parent_path().string() + ": cannot create the folder: " + error.message());
    }
    base::write_output_file(path.string(), text);
}

// dump(1) indents by one space per level and builds the whole text before anything is written. If
// a string is not valid UTF-8 it throws, and an existing file at `path` stays as it was.
void write_json_file(const std::filesystem::path& path, const nlohmann::ordered_json& value) {
    write_text_file(path, value.dump(1) + "\n");
}

}  // namespace host
