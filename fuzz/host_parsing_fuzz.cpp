// Fuzz target: the host's reading of pipeline files and its decoding of frame lines.
//
// Input: one byte choosing what the rest is: even, a pipeline file; odd, a frame line,
// decoded against a pipeline of an adapter for two exposures, an AWB block and a debug
// overlay. Both may refuse the text with their documented exceptions (std::runtime_error
// for the file, std::invalid_argument for the line); anything else is a finding. A frame
// line goes through both frame decoders: the quick one must give what the tree one gives,
// or leave the line to it, and never accept a line the tree one refuses.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "awb/awb.h"
#include "frame_equality.h"
#include "fuzz_support.h"
#include "lumenta/pipeline.h"
#include "lumenta/registry.h"
#include "overlay/debug_overlay.h"
#include "run/fast_frame_decoder.h"
#include "run/frame_decoder.h"
#include "run/pipeline_file.h"
#include "sensor/sensor_output_adapter.h"

namespace {

using nlohmann::json;

// The blocks of the demo pipeline that have in-ports; the AWB with a small valid tuning.
struct FramePipeline {
    Lumenta::Registry registry;
    Lumenta::Pipeline pipeline{registry};

    FramePipeline() {
        registry.register_block<SensorOutputAdapter>("SensorOutputAdapter");
        registry.register_block<algos::common::AWB>("AWB");
        registry.register_block<DebugOverlay>("DebugOverlayCommon");
        const json light_sources = {{"illuminants", {"D55", "D65", "3000K", "F11", "F12"}},
                                    {"wb_r", {0.30, 0.28, 0.42, 0.38, 0.45}},
                                    {"wb_b", {0.30, 0.33, 0.20, 0.24, 0.18}},
                                    {"std", {0.02, 0.02, 0.02, 0.02, 0.02}},
                                    {"weight", {1.0, 1.0, 1.0, 1.0, 1.0}}};
        pipeline.add_block("sensor", "SensorOutputAdapter", Lumenta::BlockConfiguration(json{{"nbr_exposures", 2}}));
        pipeline.add_block("awb", "AWB",
                           Lumenta::BlockConfiguration(json{{"indoor", light_sources},
                                                            {"outdoor", light_sources},
                                                            {"wmap_delta", 0.01},
                                                            {"noise_compensation_factor", 0.0},
                                                            {"max_runs_per_second", 30.0},
                                                            {"wb_stat_to_file", 0},
                                                            {"average_weight_map", {0.0, 1.0}},
                                                            {"half_time_map", {0.0, 0.0}}}));
        pipeline.add_block("overlay", "DebugOverlayCommon", Lumenta::BlockConfiguration(json{{"channel", 0}}));
    }
};

FramePipeline* frame_pipeline = nullptr;

void read_file(const std::uint8_t* text, std::size_t size) {
    const std::filesystem::path file = fuzz::scratch_directory() / "pipeline.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(text), static_cast<std::streamsize>(size));
    }
    try {
        host::read_pipeline_file(file);
    } catch (const std::runtime_error&) {
        // A refused file.
    }
}

void decode_line(const std::uint8_t* text, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(text), size);
    const std::optional<host::Frame> quick = host::decode_frame_quickly(line, frame_pipeline->pipeline);
    try {
        const host::Frame tree = host::decode_frame_from_tree(line, frame_pipeline->pipeline);
        if (quick && !lumenta_test::frame_difference(*quick, tree).empty()) {
            fuzz::finding("the quick frame decoder differs from the tree in " +
                          lumenta_test::frame_difference(*quick, tree));
        }
    } catch (const std::invalid_argument&) {
        if (quick) {
            fuzz::finding("the quick frame decoder accepts a line the tree refuses");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::initialise();
    frame_pipeline = new FramePipeline();  // lives until the process ends
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    try {
        if (data[0] % 2 == 0) {
            read_file(data + 1, size - 1);
        } else {
            decode_line(data + 1, size - 1);
        }
    } catch (const std::exception& error) {
        fuzz::finding(std::string("an undocumented exception: ") + error.what());
    } catch (...) {
        fuzz::non_standard_exception("the host's parsing");
    }
    return 0;
}
