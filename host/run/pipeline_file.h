// The pipeline file: plug-ins, blocks, connections and the frame source of a run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "run/colour_temperature.h"

namespace host {

struct BlockEntry {
    std::string name;
    std::string type;
    nlohmann::json config;  // an object, without the light-source sets' "ct"
    ColourTemperatureLocus locus;  // of its light sources; empty when they give none
    std::size_t line = 0;   // where the block starts in the file; 0 when unknown
};

// "block.port" -> "block.port"; `where` locates the connection in the file for messages.
struct ConnectionEntry {
    std::string from_block;
    std::string out_port;
    std::string to_block;
    std::string in_port;
    std::string where;
    std::size_t line = 0;  // where the connection starts in the file; 0 when unknown
};

struct PipelineLayout {
    std::vector<std::filesystem::path> plugins;  // empty: the plug-in built beside the host
    std::vector<BlockEntry> blocks;
    std::vector<ConnectionEntry> connections;
    std::optional<nlohmann::json> source;  // an object whose "type" is "synthetic"
    std::size_t source_line = 0;           // where "source" starts in the file; 0 when unknown
};

// Reads and checks the pipeline file: its JSON, the kinds of all members, unique block names
// without dots, and connections between blocks of the file. Relative plug-in paths are taken
// relative to the file's folder. Throws std::runtime_error with the file, the line, the place
// in it and what was expected there.
PipelineLayout read_pipeline_file(const std::filesystem::path& file);

// "file:line" for messages, or just "file" when `line` is 0.
std::string file_location(const std::filesystem::path& file, std::size_t line);

// Splits "block.port" at its first dot. Throws std::invalid_argument when either part is
// empty.
std::pair<std::string, std::string> split_port_reference(const std::string& reference);

}  // namespace host
