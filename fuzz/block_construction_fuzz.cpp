// Fuzz target: construction of each of the five block types (the common plug-in's four and the
// scene plug-in's lux mode switch) from an arbitrary configuration tree. A block is built, or
// its constructor throws an exception of the standard family; anything else is a finding. A
// built block is also reconfigured with the same tree.
//
// Input: one byte choosing the block type, then the configuration as JSON text. Texts that are
// not a JSON object are skipped. The runtime file writer's "file_name", when it is a string,
// is replaced by a path in the scratch directory, so that no input writes anywhere else.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "awb/awb.h"
#include "overlay/debug_overlay.h"
#include "fuzz_support.h"
#include "lumenta_algo_tools/debug_data.h"
#include "lumenta_algo_tools/status_cache.h"
#include "file_writer/runtime_file_writer.h"
#include "lux/lux_mode_switch.h"
#include "sensor/sensor_output_adapter.h"

namespace {

using nlohmann::json;

std::unique_ptr<Lumenta::Block> make_block(std::uint8_t selector, const Lumenta::BlockConfiguration& config) {
    // The digits "0" to "4" pick the types in this order (the seeds start with one); any byte picks one.
    switch (static_cast<std::uint8_t>(selector - '0') % 5) {
        case 0:
            return std::make_unique<algos::common::AWB>("fuzz_awb", config);
        case 1:
            return std::make_unique<DebugOverlay>("fuzz_overlay", config);
        case 2:
            return std::make_unique<RuntimeFileWriter>("fuzz_writer", config);
        case 3:
            return std::make_unique<SensorOutputAdapter>("fuzz_adapter", config);
        default:
            return std::make_unique<LuxModeSwitch>("fuzz_lux_switch", config);
    }
}

void confine_file_name(json& tree) {
    const auto found = tree.find("file_name");
    if (found != tree.end() && found->is_string()) {
        *found = (fuzz::scratch_directory() / "runtime.json").string();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    json tree = json::parse(data + 1, data + size, nullptr, false);
    if (!tree.is_object()) {
        return 0;
    }
    confine_file_name(tree);
    fuzz::reset_store();
    DebugDataInternal::get_instance().clear();
    StatusCache::clear_all();
    const Lumenta::BlockConfiguration config(tree);
    try {
        std::unique_ptr<Lumenta::Block> block = make_block(data[0], config);
        try {
            block->reconfigure(config, config);
        } catch (const std::exception&) {
            // Refused like a construction.
        }
    } catch (const std::exception&) {
        // Refused configuration.
    } catch (...) {
        fuzz::non_standard_exception("a block constructor or reconfigure");
    }
    return 0;
}
