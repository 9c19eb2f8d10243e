// The "types" command: the block types a plug-in registers.
#include "types_command.h"

#include <exception>
#include <memory>

#include "lumenta/plugin_library.h"
#include "lumenta/registry.h"

namespace host {

int list_types(const std::filesystem::path& plugin, std::ostream& out, std::ostream& diagnostics) {
    Lumenta::Registry registry;
    std::unique_ptr<Lumenta::PluginLibrary> library;
    try {
        library = std::make_unique<Lumenta::PluginLibrary>(plugin.string(), registry);
    } catch (const std::exception& error) {
        diagnostics << "lumenta-host: " << error.what() << '\n';
        return 1;
    }
    for (const auto& name : registry.type_names()) {
        out << name << '\n';
    }
    // The factories hold code of the plug-in; drop them before it is unloaded.
    registry.clear();
    return 0;
}

}  // namespace host
