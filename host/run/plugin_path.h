// Where the host finds the plug-ins installed or built beside it.
#pragma once

#include <filesystem>
#include <vector>

namespace host {

// The plug-in libcommon-algos.so at its place relative to the running program's folder (bin/),
// which is the same in the build tree and in an installed tree. Pipelines without "plugins"
// load it alone.
std::filesystem::path default_plugin_path();

// The plug-in libscene-algos.so (the lux mode switch), in the same folder.
std::filesystem::path scene_plugin_path();

// Both plug-ins, libcommon-algos.so first.
std::vector<std::filesystem::path> installed_plugin_paths();

}  // namespace host
