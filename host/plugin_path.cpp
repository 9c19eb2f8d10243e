// Where the host finds the plug-in built beside it.
#include "plugin_path.h"

namespace host {

std::filesystem::path default_plugin_path() {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    return (program.parent_path() / ".." / "lib" / "libcommon-algos.so").lexically_normal();
}

}  // namespace host
