// Benchmark of a tune's candidate evaluation against its floor: one light-source map rebuild
// and one analysis per still, without pipelines.
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_analyzer.h"
#include "bench_tuning.h"
#include "run/loaded_plugins.h"
#include "run/pipeline_cycle.h"
#include "tune/fit_objective.h"
#include "tune/labelled_set.h"
#include "tune/tune_output.h"

namespace bench {

namespace {

constexpr int tune_stills = 64;
constexpr std::uint32_t grid_width = 32;
constexpr std::uint32_t grid_height = 32;

// A labelled set of synthetic 32 x 32 stills in the scratch folder, with the benchmarks' AWB.
host::LabelledSetFiles write_tune_set() {
    const auto folder = scratch_directory() / "tune-set";
    // This line carries only the white balance mode and no truth; the stills follow, one per line.
    std::string lines = R"({"in":{"awb.ZENTA_WhiteBalance":"auto_outdoor"}})" "\n";
    for (int i = 0; i < tune_stills; ++i) {
        // The index is the seed, and BM_TuneCandidateFloor uses the same seeds and grid, so both
        // benchmarks work on identical statistics.
        const block_stat stats = synthetic_statistics(grid_width, grid_height, static_cast<std::uint32_t>(i));
        const nlohmann::json line = {
            {"in",
             {{"awb.stat_in", {{"blocks", stats.blocks.data}, {"width", stats.width}, {"height", stats.height}}},
              {"awb.frame_time_in", {{"field1", 1000000 * (i + 1)}, {"field2", 1}}}}},
            {"truth", {{"rgb", {0.5, 1.0, 0.6}}}}};
        lines += line.dump() + "\n";
    }
    const nlohmann::ordered_json pipeline = {
        {"blocks", {{{"name", "awb"}, {"type", "AWB"}, {"config", awb_configuration()}}}}};
    host::write_json_file(folder / "pipeline.json", pipeline);
    // The stream closes at the end of this statement, so the lines are on disk before the returned
    // paths are read.
    std::ofstream(folder / "stills.jsonl") << lines;
    return {folder / "pipeline.json", folder / "stills.jsonl", std::nullopt};
}

// Members are initialised in the order declared: the plugins come before the constructor body,
// which needs their registry, and the parameters before the layout built from them.
struct TuneBench {
    host::LoadedPlugins plugins{host::plugins_of(host::PipelineLayout{})};
    std::vector<host::LabelledSet> sets;
    std::vector<host::SetEvaluator> evaluators;
    host::TuneParameters parameters;
    host::ParameterLayout layout{parameters};

    TuneBench() {
        sets.push_back(host::read_labelled_set(write_tune_set(), "awb", plugins.registry));
        // The evaluator is made from the stored set, so the set has to be in the vector first.
        evaluators.emplace_back(plugins.registry, sets.front());
    }
    host::FitData data() const { return {sets, evaluators, parameters, layout}; }
};

// A new candidate each time, so that no map is reused from an earlier evaluation.
std::vector<double> candidate(const host::ParameterLayout& layout, std::int64_t iteration) {
    std::vector<double> scaled = layout.start();
    // Only the first scaled parameter moves, from 0.5 up to just under 0.6: iteration 3 gives
    // 0.5000003. Values repeat after a million iterations. The layout must have at least one
    // parameter.
    scaled[0] = 0.5 + 1e-7 * static_cast<double>(iteration % 1000000);
    return scaled;
}

std::vector<LightSource> outdoor_sources(const nlohmann::json& config) {
    const nlohmann::json& outdoor = config["outdoor"];
    std::vector<LightSource> lights;
    // The arrays run in parallel, entry i of each describing one light, so the others must be at
    // least as long as the illuminants.
    for (std::size_t i = 0; i < outdoor["illuminants"].size(); ++i) {
        lights.push_back({outdoor["illuminants"][i], outdoor["wb_r"][i], outdoor["wb_b"][i], outdoor["std"][i],
                          outdoor["weight"][i]});
    }
    return lights;
}

void BM_TuneCandidate(benchmark::State& state) {
    const TuneBench bench;
    const host::FitData data = bench.data();
    // One inner list per labelled set; the only set here gets still indices 0 to 63.
    host::StillSelection all(1);
    for (int i = 0; i < tune_stills; ++i) {
        all[0].push_back(static_cast<std::size_t>(i));
    }
    // Built once ahead of the loop, so the timing covers making a candidate and evaluating it, not
    // this set-up.
    const host::FitObjective objective(data, all);
    std::int64_t iteration = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(objective(candidate(bench.layout, iteration++)));
    }
    state.counters["stills"] = tune_stills;
}

// The floor: the same candidates' outdoor sources into one analyzer, then one run per still.
void BM_TuneCandidateFloor(benchmark::State& state) {
    const TuneBench bench;
    const host::FitData data = bench.data();
    // The stills are generated once, which keeps their cost out of the timing.
    std::vector<std::shared_ptr<const block_stat>> stills;
    for (int i = 0; i < tune_stills; ++i) {
        stills.push_back(std::make_shared<const block_stat>(
            synthetic_statistics(grid_width, grid_height, static_cast<std::uint32_t>(i))));
    }
    // The analyzer starts with the lights of the layout's start values; set_lights replaces them
    // in each iteration.
    BenchAnalyzer analyzer(outdoor_sources(host::tuned_configuration_of(data, 0, bench.layout.start())),
                           analysis_wmap_delta);
    FrameClock clock;
    std::int64_t iteration = 0;
    for (auto _ : state) {
        // Deriving the configuration and extracting its lights is kept out of the floor, which
        // times only the new lights and the 64 runs.
        state.PauseTiming();
        const auto lights = outdoor_sources(host::tuned_configuration_of(data, 0, candidate(bench.layout, iteration++)));
        state.ResumeTiming();
        analyzer.set_lights(lights);
        for (const auto& stats : stills) {
            // Both inputs are delivered before run, with a new frame time for each still.
            deliver(analyzer, "frame_time_in", clock.next());
            deliver(analyzer, "stat_in", stats);
            analyzer.run();
        }
        // The results are not read here, so this barrier makes the compiler treat memory writes as
        // observed.
        benchmark::ClobberMemory();
    }
    state.counters["stills"] = tune_stills;
}

BENCHMARK(BM_TuneCandidate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TuneCandidateFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace bench
