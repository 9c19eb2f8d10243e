// Benchmark of reading a run's output lines for its scores, against the host writing them.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_tuning.h"
#include "run/run_command.h"
#include "score/output_lines_reader.h"

namespace bench {

namespace {

constexpr int scored_cycles = 300;

// A synthetic labelled run of an AWB with debug data, as a user would score it: 32 x 24
// statistics in three phases, truth and meta on every line.
struct ScoredRun {
    ScoredRun() {
        const auto directory = scratch_directory() / "score";
        std::filesystem::create_directories(directory);
        options.pipeline_file = directory / "pipeline.json";
        options.out = (directory / "output.jsonl").string();
        options.pstore = directory / "pstore";
        const nlohmann::json schedule = nlohmann::json::parse(R"([
            {"name": "day", "light": "D65", "cycles": 100, "controls": {"white_balance": "auto_outdoor"}},
            {"name": "lamp", "light": "3000K", "cycles": 100, "controls": {"white_balance": "auto_indoor"}},
            {"name": "office", "light": "F11", "cycles": 100}])");
        const nlohmann::json pipeline = {
            {"blocks", {{{"name", "awb"}, {"type", "AWB"}, {"config", awb_configuration()}}}},
            {"source",
             {{"type", "synthetic"}, {"seed", 1}, {"cycles", scored_cycles}, {"time_ports", {"awb.frame_time_in"}}, {"sensor_port", nullptr},
              {"schedule", schedule}}}};
        std::ofstream(options.pipeline_file) << pipeline.dump(2);
    }

    std::int64_t output_bytes() const { return static_cast<std::int64_t>(std::filesystem::file_size(options.out)); }

    host::RunOptions options;
};

const ScoredRun& scored_run() {
    static const ScoredRun instance;
    return instance;
}

bool write_output(const ScoredRun& run, benchmark::State& state) {
    std::ostringstream diagnostics;
    if (host::run_pipeline(run.options, diagnostics) != 0) {
        state.SkipWithError(("run failed: " + diagnostics.str()).c_str());
        return false;
    }
    return true;
}

// The host running the labelled stream and writing its output lines; bytes are those written.
void BM_HostWritesScoredRun(benchmark::State& state) {
    const ScoredRun& run = scored_run();
    for (auto _ : state) {
        if (!write_output(run, state)) {
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * run.output_bytes());
}
BENCHMARK(BM_HostWritesScoredRun)->Unit(benchmark::kMillisecond);

// Reading those output lines as score and compare do, grouped by phase.
void BM_ReadScoredLines(benchmark::State& state) {
    const ScoredRun& run = scored_run();
    if (!std::filesystem::exists(run.options.out) && !write_output(run, state)) {
        return;
    }
    const host::ScoreReading reading{{"phase", "mode"}, ""};
    for (auto _ : state) {
        benchmark::DoNotOptimize(host::read_scored_lines_file(run.options.out, reading));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * run.output_bytes());
}
BENCHMARK(BM_ReadScoredLines)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench
