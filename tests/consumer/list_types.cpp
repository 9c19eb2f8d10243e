// Loads the plug-in at PLUGIN_PATH and prints the block types it registers, one a line.
#include <exception>
#include <iostream>

#include "lumenta/plugin_library.h"
#include "lumenta/registry.h"
#include "lumenta_algo_tools/timestamp_timer.h"

int main() {
    // A call into the algorithm tools, so the program links them as a host does.
    if (AlgoHelpers::remap(1.0f, 0.0f, 2.0f, 0.0f, 10.0f) != 5.0f) {
        std::cerr << "list_types: remap of the algorithm tools gave a wrong value\n";
        return 1;
    }
    Lumenta::Registry registry;
    try {
        const Lumenta::PluginLibrary plugin(PLUGIN_PATH, registry);
        for (const auto& name : registry.type_names()) {
            std::cout << name << '\n';
        }
        registry.clear();
    } catch (const std::exception& error) {
        std::cerr << "list_types: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
