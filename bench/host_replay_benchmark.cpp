// Benchmark of the host replaying a recorded 32 x 24 stream, against decoding its frame lines alone.
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "awb/awb.h"
#include "bench_tuning.h"
#include "frame_decoder.h"
#include "lumenta/datatype.h"
#include "lumenta/pipeline.h"
#include "lumenta/registry.h"
#include "lumenta/well_known_types.h"
#include "output_writer.h"
#include "overlay/debug_overlay.h"
#include "port_value_codec.h"
#include "run_command.h"
#include "sensor/sensor_output_adapter.h"
#include "synthetic_statistics.h"

namespace bench {

namespace {

constexpr std::uint32_t replay_cycles = 150;

template <typename T>
nlohmann::ordered_json port_json(const T& value) {
    return host::encode_port_value(Lumenta::Datatype(Lumenta::DatatypeOf<T>::value), &value);
}

// The overlay of the replay shows only what its own AWB publishes: each pipeline has its own
// debug store, so values set by other benchmarks are not there.
constexpr const char* replay_overlay_template =
    "AWB {awb_gain_r:5.2}/{awb_gain_g:5.2}/{awb_gain_b:5.2} est {awb_r_coord:6.1},{awb_b_coord:6.1}";

// The pipeline of the demo without its file writer: sensor adapter, AWB and overlay.
nlohmann::json replay_pipeline() {
    return {{"blocks",
             {{{"name", "sensor"}, {"type", "SensorOutputAdapter"}, {"config", {{"nbr_exposures", 1}}}},
              {{"name", "awb"}, {"type", "AWB"}, {"config", awb_configuration()}},
              {{"name", "overlay"},
               {"type", "DebugOverlayCommon"},
               {"config", {{"channel", 0}, {"max_runs_per_second", 5.0}, {"overlay_fmt", replay_overlay_template}}}}}},
            {"connections", nlohmann::json::array({nlohmann::json::array(
                                {"sensor.sensor_raw_properties_short_out", "awb.sensor_raw_properties"})})}};
}

// One recorded cycle at 30 frames per second: new statistics, time stamps and sensor properties.
std::string frame_line(std::uint32_t cycle) {
    const frame_timestamp stamp{static_cast<std::int64_t>(cycle) * 33333, static_cast<std::int32_t>(cycle)};
    const nlohmann::ordered_json line = {
        {"in",
         {{"awb.stat_in", port_json(synthetic_statistics(32, 24, 100 + cycle))},
          {"awb.frame_time_in", port_json(stamp)},
          {"overlay.frame_timestamp_in", port_json(stamp)},
          {"sensor.sensor_raw_properties0_in", port_json(synthetic_sensor())}}}};
    return host::json_line_text(line);
}

// The recorded stream and the pipeline, written once to the scratch directory.
struct Recording {
    Recording() {
        const auto directory = scratch_directory() / "replay";
        std::filesystem::create_directories(directory);
        options.pipeline_file = directory / "pipeline.json";
        options.frames = (directory / "frames.jsonl").string();
        options.out = (directory / "output.jsonl").string();
        options.pstore = directory / "pstore";
        std::ofstream(options.pipeline_file) << replay_pipeline().dump(2);
        std::ofstream frames(options.frames);
        for (std::uint32_t cycle = 0; cycle < replay_cycles; ++cycle) {
            lines.push_back(frame_line(cycle));
            frames << lines.back() << '\n';
        }
    }

    host::RunOptions options;
    std::vector<std::string> lines;
};

const Recording& recording() {
    static const Recording instance;
    return instance;
}

// The whole "run" command: plug-in loaded, pipeline built, every frame line decoded, the
// blocks run and every output line written.
void BM_HostReplay(benchmark::State& state) {
    const Recording& stream = recording();
    for (auto _ : state) {
        std::ostringstream diagnostics;
        if (host::run_pipeline(stream.options, diagnostics) != 0) {
            state.SkipWithError(("replay failed: " + diagnostics.str()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * replay_cycles);
}
BENCHMARK(BM_HostReplay)->Unit(benchmark::kMillisecond);

// The replay pipeline's blocks, built once, for decoding its frame lines against their ports.
struct ReplayBlocks {
    ReplayBlocks() {
        registry.register_block<algos::common::AWB>("AWB");
        registry.register_block<DebugOverlay>("DebugOverlayCommon");
        registry.register_block<SensorOutputAdapter>("SensorOutputAdapter");
        const nlohmann::json layout = replay_pipeline();
        for (const auto& block : layout["blocks"]) {
            pipeline.add_block(block["name"].get<std::string>(), block["type"].get<std::string>(), Lumenta::BlockConfiguration(block["config"]));
        }
    }
    ~ReplayBlocks() { pipeline.destroy_blocks(); }

    Lumenta::Registry registry;
    Lumenta::Pipeline pipeline{registry};
};

// The lower bound of any replay of these lines: decoding each of them into a frame with the
// decoder the host uses.
void BM_DecodeReplayLines(benchmark::State& state) {
    const Recording& stream = recording();
    static const ReplayBlocks blocks;
    for (auto _ : state) {
        for (const std::string& line : stream.lines) {
            benchmark::DoNotOptimize(host::decode_frame(line, blocks.pipeline));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * replay_cycles);
}
BENCHMARK(BM_DecodeReplayLines)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench
