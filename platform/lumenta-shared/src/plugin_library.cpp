// Plug-in loading: dlopen, then the plug-in's lib_register_cpp fills the registry.
#include "lumenta/plugin_library.h"

#include <dlfcn.h>
#include <stdexcept>

#include "lumenta_util/regular_file.h"

namespace Lumenta {

namespace {

using RegisterFunction = int (*)(IRegistry*);

std::string loader_message() {
    const char* message = ::dlerror();
    return message != nullptr ? message : "unknown loader error";
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path, IRegistry& registry) : path_(path) {
    // The loader would block on a FIFO; a missing file is left to the loader's own message.
    if (path.find('/') != std::string::npos &&
        util::inspect_regular_file(path).failure == util::FileRead::not_regular) {
        throw std::runtime_error("cannot load plug-in " + path + ": not a regular file");
    }
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw std::runtime_error("cannot load plug-in " + path + ": " + loader_message());
    }
    ::dlerror();
    auto* entry = reinterpret_cast<RegisterFunction>(::dlsym(handle_, "lib_register_cpp"));
    if (entry == nullptr) {
        const std::string message = loader_message();
        ::dlclose(handle_);
        throw std::runtime_error("plug-in " + path + " has no lib_register_cpp: " + message);
    }
    // From here on the registry may hold factories of the plug-in, so a failed registration
    // leaves the library loaded rather than leaving the registry with dangling code.
    const int result = entry(&registry);
    if (result != 0) {
        throw std::runtime_error("lib_register_cpp of plug-in " + path + " failed with code " +
                                 std::to_string(result));
    }
}

PluginLibrary::~PluginLibrary() { ::dlclose(handle_); }

}  // namespace Lumenta
