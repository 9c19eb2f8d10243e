// Where the host finds the plug-ins installed or built beside it.
#include "run/plugin_path.h"

namespace host {

namespace {

std::filesystem::path beside_program(const char* relative_path) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    return (program.parent_path() / relative_path).lexically_normal();
}

}  // namespace

std::filesystem::path default_plugin_path() { return beside_program(LUMENTA_DEFAULT_PLUGIN); }

std::filesystem::path scene_plugin_path() { return beside_program(LUMENTA_SCENE_PLUGIN); }

std::vector<std::filesystem::path> installed_plugin_paths() { return {default_plugin_path(), scene_plugin_path()}; }

}  // namespace host
