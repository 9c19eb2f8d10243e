// Plug-ins loaded into one registry for as long as the object lives.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "lumenta/plugin_library.h"
#include "lumenta/registry.h"

namespace host {

// Loads each plug-in in order into `registry` (std::runtime_error when one cannot be loaded).
// The factories go before the libraries.
struct LoadedPlugins {
    explicit LoadedPlugins(const std::vector<std::filesystem::path>& paths) {
        for (const auto& path : paths) {
            libraries.push_back(std::make_unique<Lumenta::PluginLibrary>(path.string(), registry));
        }
    }
    ~LoadedPlugins() { registry.clear(); }
    LoadedPlugins(const LoadedPlugins&) = delete;
    LoadedPlugins& operator=(const LoadedPlugins&) = delete;

    std::vector<std::unique_ptr<Lumenta::PluginLibrary>> libraries;
    Lumenta::Registry registry;
};

}  // namespace host
