// Benchmark of loading large pipelines: reading the pipeline file, creating the blocks and connecting them.
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_tuning.h"
#include "lumenta/pipeline.h"
#include "lumenta/registry.h"
#include "run/pipeline_file.h"
#include "sensor/sensor_output_adapter.h"

namespace bench {

namespace {

// `count` sensor adapters, each but the first fed by the one before when `chained`.
std::filesystem::path pipeline_file(std::size_t count, bool chained) {
    nlohmann::json blocks = nlohmann::json::array();
    nlohmann::json connections = nlohmann::json::array();
    for (std::size_t i = 0; i < count; ++i) {
        blocks.push_back({{"name", "s" + std::to_string(i)},
                          {"type", "SensorOutputAdapter"},
                          {"config", {{"nbr_exposures", 1}}}});
        // The first block has no predecessor, so a chain of 3 gives the two connections s0 to s1
        // and s1 to s2; unchained, the array stays empty but is still written.
        if (chained && i > 0) {
            connections.push_back({"s" + std::to_string(i - 1) + ".sensor_raw_properties_short_out",
                                   "s" + std::to_string(i) + ".sensor_raw_properties0_in"});
        }
    }
    // The count and the suffix keep the variants apart on disk, as in pipeline-1000-chain.json.
    const auto path = scratch_directory() / ("pipeline-" + std::to_string(count) + (chained ? "-chain" : "") + ".json");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller reads it.
    std::ofstream(path) << nlohmann::json{{"blocks", blocks}, {"connections", connections}}.dump(2);
    return path;
}

// Writing the file and registering the block type stay ahead of the loop and are not timed.
// Destroying the layout and the pipeline at the end of an iteration is timed.
void load(benchmark::State& state, bool chained) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path file = pipeline_file(count, chained);
    Lumenta::Registry registry;
    registry.register_block<SensorOutputAdapter>("SensorOutputAdapter");
    for (auto _ : state) {
        const host::PipelineLayout layout = host::read_pipeline_file(file);
        Lumenta::Pipeline pipeline(registry);
        // Connections name their blocks, so all blocks are added before the first connect.
        for (const auto& block : layout.blocks) {
            pipeline.add_block(block.name, block.type, Lumenta::BlockConfiguration(block.config));
        }
        for (const auto& c : layout.connections) {
            pipeline.connect(c.from_block, c.out_port, c.to_block, c.in_port);
        }
        benchmark::DoNotOptimize(pipeline.block_names().size());
    }
    // This is the N against which Complexity() fits the measured times.
    state.SetComplexityN(state.range(0));
}

void BM_LoadUnconnectedBlocks(benchmark::State& state) { load(state, false); }
void BM_LoadChainOfBlocks(benchmark::State& state) { load(state, true); }

}  // namespace

// The sizes double, so linear loading shows as doubling times and quadratic loading as fourfold
// ones.
BENCHMARK(BM_LoadUnconnectedBlocks)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_LoadChainOfBlocks)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace bench
