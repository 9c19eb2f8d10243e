// Benchmark of making a fresh platform context from a store snapshot, as a runner of many short pipelines does.
#include <fstream>

#include <benchmark/benchmark.h>

#include "bench_tuning.h"
#include "lumenta/platform_context.h"

namespace bench {

namespace {

void BM_ContextFromSnapshot(benchmark::State& state) {
    const auto folder = scratch_directory() / "context-store";
    std::filesystem::create_directories(folder);
    for (const char* key : {"wb_hold", "wb_manual"}) {
        std::ofstream(folder / (std::string(key) + ".json")) << R"({"gains": [1.5, 1.0, 2.25]})";
    }
    const Lumenta::PStore snapshot = Lumenta::PStore::snapshot_of(folder.string());
    for (auto _ : state) {
        Lumenta::PlatformContext context(snapshot);
        benchmark::DoNotOptimize(context.pstore().load("wb_hold"));
    }
}

}  // namespace

BENCHMARK(BM_ContextFromSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace bench
