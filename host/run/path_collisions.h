// The files a run reads and writes, checked before the first block is built so that no output destroys another file of the run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/path_roles.h"
#include "run/pipeline_file.h"
#include "run/run_options.h"

namespace host {

// Every path of a run that can be known before it starts: the pipeline file, the frames file,
// the plug-ins, --out, --record, --report, the "file_name" of each RuntimeFileWriter block,
// and the store folder (with `store_folder` for the store the run uses).
base::PathRoles run_paths(const RunOptions& options, const PipelineLayout& layout,
                          const std::vector<std::filesystem::path>& plugins, const std::string& store_folder);

}  // namespace host
