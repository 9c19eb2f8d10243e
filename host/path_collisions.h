// The files a run reads and writes, checked before the first block is built so that no output destroys another file of the run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "pipeline_file.h"
#include "run_options.h"

namespace host {

// A path the run reads or writes, with how messages name it.
struct RunPath {
    std::string path;
    std::string label;  // as the subject of a message: "--out lines.jsonl"
    std::string noun;   // as its object: "the --out file"
};

struct RunPaths {
    std::vector<RunPath> inputs;   // pipeline file, frames file, plug-ins
    std::vector<RunPath> outputs;  // --out, --record, files the blocks write
    std::string store_folder;      // written into: no input or output may lie inside it
};

// Every path of a run that can be known before it starts: the pipeline file, the frames file,
// the plug-ins, --out, --record, the "file_name" of each RuntimeFileWriter block, and the
// store folder (with `store_folder` for the store the run uses).
RunPaths run_paths(const RunOptions& options, const PipelineLayout& layout,
                   const std::vector<std::filesystem::path>& plugins, const std::string& store_folder);

// Throws std::runtime_error naming both paths when an output is an input, another output,
// or lies inside the store folder, or an input lies inside the store folder. Paths are
// compared resolved (links followed as far as they exist) and, where both files exist, by
// device and inode. "-" is standard input or output and collides only with another "-"
// of the same direction.
void refuse_colliding_paths(const RunPaths& paths);

}  // namespace host
