// Where the host finds the plug-in installed or built beside it.
#pragma once

#include <filesystem>

namespace host {

// The plug-in at its place relative to the running program's folder (bin/), which is the
// same in the build tree and in an installed tree.
std::filesystem::path default_plugin_path();

// The plug-in libscene-algos.so (the lux mode switch), in the same folder.
std::filesystem::path scene_plugin_path();

}  // namespace host
