// A block plug-in loaded with dlopen, registered into a registry through lib_register_cpp.
#pragma once

#include <string>

#include "lumenta/registry.h"

namespace Lumenta {

// Loads the shared library at `path` and calls its lib_register_cpp with `registry`.
// Throws std::runtime_error with the loader's message when the library cannot be loaded or
// lacks the entry point. The library stays loaded until this object is destroyed: every
// block and every factory of the registry must be gone by then. Per process: a library loaded
// by several runs at once is one library, loaded until the last of them lets it go. A path that
// names a FIFO, device or directory is refused at once (the loader would block on a FIFO).
class PluginLibrary {
public:
    PluginLibrary(const std::string& path, IRegistry& registry);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
};

}  // namespace Lumenta
