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

// Writes `value` as indented JSON to `path` in one step (a reader sees the old file or the
// whole new one), creating its folder. Throws std::runtime_error naming the path.
void write_json_file(const std::filesystem::path& path, const nlohmann::ordered_json& value);

}  // namespace host
