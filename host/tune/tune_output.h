// The files a tune writes: one tuned pipeline per set, the fitted parameters and the report.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tune/labelled_set.h"

namespace host {

// The set's pipeline file with the tuned block's configuration replaced by `config`; plug-in
// paths are made absolute so that the file works from any folder.
nlohmann::ordered_json tuned_pipeline(const LabelledSet& set, const nlohmann::json& config);

// The block a lux switch's pipelines add, its prefix line and the file the tune writes it to.
constexpr const char* lux_switch_block = "lux";
constexpr const char* switch_prefix_line = R"({"in":{"lux.mode_in":"auto"}})";
constexpr const char* switch_prefix_file = "stills-prefix.jsonl";

// Adds to a tuned pipeline the lux switch block (a hard switch at `threshold_lux`, outdoor
// until a lux arrives), its plug-in beside the one the set loads, and the connection of its
// mode to the tuned block's ZENTA_WhiteBalance.
void add_lux_switch(nlohmann::ordered_json& pipeline, const LabelledSet& set, double threshold_lux);

// Writes `text` to `path` in one step (a reader sees the old file or the whole new one),
// creating its folder. Throws std::runtime_error naming the path.
void write_text_file(const std::filesystem::path& path, const std::string& text);

// Writes `value` as indented JSON to `path` in one step (a reader sees the old file or the
// whole new one), creating its folder. Throws std::runtime_error naming the path.
void write_json_file(const std::filesystem::path& path, const nlohmann::ordered_json& value);

}  // namespace host
