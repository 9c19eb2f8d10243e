// The "types" command: the block types plug-ins register, and the ports of each.
#include "demo/types_command.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/temporary_folder.h"
#include "demo/demo.h"
#include "lumenta/pipeline.h"
#include "lumenta/pstore.h"
#include "lumenta_algo_tools/log.h"
#include "run/loaded_plugins.h"

namespace host {

namespace {

// While it lives, the blocks built for their ports store into `folder` and log nowhere.
class QuietPlatform {
public:
    // The current store directory is saved in the initialiser, before the body replaces it; the
    // destructor needs it to put things back.
    explicit QuietPlatform(const std::filesystem::path& folder)
        : previous_store_(Lumenta::PStore::process_store().get_path()) {
        Lumenta::PStore::set_process_store_directory(folder.string());
        Lumenta::set_log_capture(true);
    }
    // Takes the captured lines and drops them, then ends the capture and restores the earlier
    // store directory.
    ~QuietPlatform() {
        Lumenta::take_captured_lines();
        Lumenta::set_log_capture(false);
        Lumenta::PStore::set_process_store_directory(previous_store_);
    }
    // A copy would restore the process-wide settings a second time, possibly while the other
    // object still needs them.
    QuietPlatform(const QuietPlatform&) = delete;
    QuietPlatform& operator=(const QuietPlatform&) = delete;

private:
    std::string previous_store_;
};

// The demo's configuration of blocks of `type`, its files in `folder`; empty for other types.
nlohmann::json sample_configuration(const std::string& type, const std::filesystem::path& folder) {
    // Reuses the demo's blocks, so a type is shown with the configuration that the demo really
    // runs.
    const nlohmann::ordered_json demo = replay_pipeline(folder);
    for (const auto& block : demo["blocks"]) {
        if (block["type"] == type) {
            nlohmann::json config = nlohmann::json(block["config"]);
            if (type == "SensorOutputAdapter") {
                config["nbr_exposures"] = 2;
            }
            return config;
        }
    }
    return nlohmann::json::object();
}

// `width` must be at least the longest name, as the subtraction is unsigned. With width 8, a name
// of 5 characters is followed by 8 - 5 + 2 = 5 spaces.
void print_ports(const char* direction, const std::vector<Lumenta::PortInfo>& ports, std::size_t width,
                 std::ostream& out) {
    for (const auto& port : ports) {
        out << "  " << direction << port.name << std::string(width - port.name.size() + 2, ' ') << port.datatype
            << '\n';
    }
}

void print_type_ports(const Lumenta::Registry& registry, const std::string& type, const std::filesystem::path& folder,
                      std::ostream& out) {
    // Each type gets a pipeline of its own, which also owns the block referred to below.
    Lumenta::Pipeline pipeline(registry);
    try {
        const Lumenta::Block& block =
            pipeline.add_block(type, type, Lumenta::BlockConfiguration(sample_configuration(type, folder)));
        const auto inports = block.get_inports_info();
        const auto outports = block.get_outports_info();
        std::size_t width = 0;
        // One width over both directions lines up the data types of in-ports and out-ports.
        for (const auto* ports : {&inports, &outports}) {
            for (const auto& port : *ports) {
                width = std::max(width, port.name.size());
            }
        }
        if (inports.empty() && outports.empty()) {
            out << "  (no ports)\n";
        }
        print_ports("in   ", inports, width, out);
        print_ports("out  ", outports, width, out);
    } catch (...) {
        out << "  (cannot be built: " << Lumenta::current_exception_text() << ")\n";
    }
}

}  // namespace

void list_types(const std::vector<std::filesystem::path>& plugins, std::ostream& out) {
    const LoadedPlugins loaded(plugins);
    for (const auto& name : loaded.registry.type_names()) {
        out << name << '\n';
    }
}

void list_type_ports(const std::vector<std::filesystem::path>& plugins, std::ostream& out) {
    // The order of these three matters, since they are destroyed in reverse: the plug-ins go
    // first, then the earlier store and logging come back, and only then is the temporary folder,
    // no longer the store, removed.
    const TemporaryFolder folder("lumenta-types-");
    const QuietPlatform platform(folder.path());
    const LoadedPlugins loaded(plugins);
    for (const auto& type : loaded.registry.type_names()) {
        out << type << '\n';
        print_type_ports(loaded.registry, type, folder.path(), out);
    }
}

}  // namespace host
