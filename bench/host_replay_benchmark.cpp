// Benchmark of the host replaying a recorded 32 x 24 stream, against decoding its frame lines alone.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "awb/awb.h"
#include "bench_tuning.h"
#include "lumenta/datatype.h"
#include "lumenta/pipeline.h"
#include "lumenta/registry.h"
#include "lumenta/well_known_types.h"
#include "overlay/debug_overlay.h"
#include "run/frame_decoder.h"
#include "run/output_writer.h"
#include "run/port_value_codec.h"
#include "run/run_command.h"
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

// The pipeline of the demo without its file writer: sensor adapter, AWB publishing its debug
// values (as the demo's does) and overlay.
nlohmann::json replay_pipeline() {
    nlohmann::json awb = awb_configuration();
    awb["imagetool_debug"] = true;
    return {{"blocks",
             {{{"name", "sensor"}, {"type", "SensorOutputAdapter"}, {"config", {{"nbr_exposures", 1}}}},
              {{"name", "awb"}, {"type", "AWB"}, {"config", awb}},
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
// blocks run and every output line written; with debug data (the default) or without it.
void BM_HostReplay(benchmark::State& state) {
    const Recording& stream = recording();
    host::RunOptions options = stream.options;
    options.debug_data = state.range(0) != 0;
    for (auto _ : state) {
        std::ostringstream diagnostics;
        if (host::run_pipeline(options, diagnostics) != 0) {
            state.SkipWithError(("replay failed: " + diagnostics.str()).c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * replay_cycles);
}
BENCHMARK(BM_HostReplay)->ArgName("debug")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Output lines to write: those of the file LUMENTA_OUTPUT_LINES names (the real-frames
// comparison with Node's JSON.stringify passes its host's output), else the replay's own
// output without debug data.
std::vector<nlohmann::ordered_json> output_lines() {
    const char* named = std::getenv("LUMENTA_OUTPUT_LINES");
    host::RunOptions options = recording().options;
    if (named == nullptr || *named == '\0') {
        options.debug_data = false;
        options.out = (scratch_directory() / "replay" / "output-no-debug.jsonl").string();
        std::ostringstream diagnostics;
        if (host::run_pipeline(options, diagnostics) != 0) {
            throw std::runtime_error("replay failed: " + diagnostics.str());
        }
    }
    std::ifstream file(named != nullptr && *named != '\0' ? std::string(named) : options.out);
    std::vector<nlohmann::ordered_json> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(nlohmann::ordered_json::parse(line));
    }
    return lines;
}

// Writing output lines: the text of each line's JSON value, as the host writes it.
void BM_OutputLineText(benchmark::State& state) {
    const std::vector<nlohmann::ordered_json> lines = output_lines();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& line : lines) {
            const std::string text = host::json_line_text(line);
            bytes += text.size();
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_OutputLineText)->Unit(benchmark::kMicrosecond);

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
