// Where the host finds the plug-in installed or built beside it.
#include "plugin_path.h"

namespace host {

std::filesystem::path default_plugin_path() {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    return (program.parent_path() / LUMENTA_DEFAULT_PLUGIN).lexically_normal();
}

std::filesystem::path scene_plugin_path() { return default_plugin_path().parent_path() / "libscene-algos.so"; }

}  // namespace host
