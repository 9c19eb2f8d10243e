// Where the host finds the plug-in built beside it.
#pragma once

#include <filesystem>

namespace host {

// lib/libcommon-algos.so beside the folder of the running program (bin/).
std::filesystem::path default_plugin_path();

}  // namespace host
