// The tuning of the AWB and overlay benchmarks, and a scratch directory for their files.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace bench {

// The AWB configuration: the indoor and outdoor sets of the camera model and the analyzer
// keys of the example tuning, without debug data or dump files.
nlohmann::json awb_configuration();

// An overlay template with 10 placeholders: 8 debug values, the exposure and the iris text.
extern const char* const overlay_template;

// Stores the debug values the overlay template reads.
void store_overlay_values();

// A directory of this process for persistent stores and replay files, removed at exit.
const std::filesystem::path& scratch_directory();

}  // namespace bench
