// Benchmarks of images to block statistics: a 12-megapixel mosaic against a floor pass, a
// folder of them on all cores, and the raw decoder apart.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/thread_pool.h"
#include "images/block_statistics.h"
#include "images/image_reader.h"
#include "images/vector_dispatch.h"
#include "test_image_files.h"

namespace bench {

namespace {

constexpr unsigned mosaic_width = 4000;
constexpr unsigned mosaic_height = 3000;
constexpr unsigned grid_side = 32;

// A 12-bit RGGB mosaic above a black of 256 with a smooth gradient, a few pixels saturated.
host::images::RawImage twelve_megapixels() {
    host::images::RawImage image;
    image.file = "bench";
    image.layout = host::images::Layout::bayer;
    image.width = mosaic_width;
    image.height = mosaic_height;
    image.black = {256, 256, 256, 256};
    image.white = 4095;
    image.values.resize(std::size_t(mosaic_width) * mosaic_height);
    std::uint32_t state = 1;
    for (std::size_t k = 0; k < image.values.size(); ++k) {
        state = state * 1664525u + 1013904223u;
        const std::size_t x = k % mosaic_width;
        image.values[k] = std::uint16_t(256 + (x * 3000 / mosaic_width) + (state >> 24) % 64);
        if ((state >> 8) % 997 == 0) {
            image.values[k] = 4095;
        }
    }
    return image;
}

const host::images::RawImage& shared_image() {
    static const host::images::RawImage image = twelve_megapixels();
    return image;
}

void report_image(benchmark::State& state, std::size_t images) {
    state.SetBytesProcessed(std::int64_t(state.iterations() * images * shared_image().values.size() * 2));
    state.counters["megapixels"] = double(shared_image().values.size()) * 1e-6;
}

// The floor: one pass over the mosaic adding each quad's four values to its block's sums, the
// rows read as 32-bit words of two pixels, as the statistics read them.
inline std::vector<std::uint64_t> floor_pass(const host::images::RawImage& image) {
    const unsigned columns = image.width / 2;
    const unsigned rows = image.height / 2;
    std::vector<std::uint64_t> sums(std::size_t(4) * grid_side * grid_side);
    for (unsigned y = 0; y < rows; ++y) {
        const std::uint16_t* top = image.values.data() + 2 * std::size_t(y) * image.width;
        const std::uint16_t* bottom = top + image.width;
        std::uint64_t* block_row = sums.data() + 4 * std::size_t(y * grid_side / rows) * grid_side;
        for (unsigned block = 0; block < grid_side; ++block) {
            std::uint32_t quad[4] = {0, 0, 0, 0};
            for (unsigned x = block * columns / grid_side; x < (block + 1) * columns / grid_side; ++x) {
                std::uint32_t upper = 0;
                std::uint32_t lower = 0;
                std::memcpy(&upper, top + 2 * x, sizeof upper);
                std::memcpy(&lower, bottom + 2 * x, sizeof lower);
                quad[0] += upper & 0xffff;
                quad[1] += upper >> 16;
                quad[2] += lower & 0xffff;
                quad[3] += lower >> 16;
            }
            for (unsigned p = 0; p < 4; ++p) {
                block_row[4 * block + p] += quad[p];
            }
        }
    }
    return sums;
}

std::vector<std::uint64_t> floor_sums_baseline(const host::images::RawImage& image) { return floor_pass(image); }

#if defined(__x86_64__)
LUMENTA_AVX2 std::vector<std::uint64_t> floor_sums_avx2(const host::images::RawImage& image) {
    return floor_pass(image);
}
#endif

// On the instruction set the statistics use.
std::vector<std::uint64_t> floor_sums(const host::images::RawImage& image) {
#if defined(__x86_64__)
    if (host::images::avx2_loops()) {
        return floor_sums_avx2(image);
    }
#endif
    return floor_sums_baseline(image);
}

host::images::StatisticsOptions grid() {
    host::images::StatisticsOptions options;
    options.grid_width = grid_side;
    options.grid_height = grid_side;
    return options;
}

void BM_ImageStatisticsFloor(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor_sums(shared_image()));
    }
    report_image(state, 1);
}

void BM_ImageStatistics(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(host::images::block_stat_values(host::images::block_means(shared_image(), grid())));
    }
    report_image(state, 1);
}

// A folder of images on all cores: statistics of `images` mosaics per iteration.
void BM_ImageStatisticsFolder(benchmark::State& state) {
    const std::size_t images = std::size_t(state.range(0));
    for (auto _ : state) {
        host::run_in_parallel(images, host::hardware_jobs(), [](std::size_t) {
            benchmark::DoNotOptimize(host::images::block_means(shared_image(), grid()));
        });
    }
    report_image(state, images);
    state.counters["threads"] = double(std::thread::hardware_concurrency());
}

// LibRaw's decoding of the same mosaic from an uncompressed DNG, with the copy of its visible area.
void BM_ImageDecodeDng(benchmark::State& state) {
    const std::string file = (std::filesystem::temp_directory_path() / "lumenta-bench-12mp.dng").string();
    test_images::Dng dng;
    dng.width = mosaic_width;
    dng.height = mosaic_height;
    dng.values = shared_image().values;
    dng.black = {256, 256, 256, 256};
    dng.white = 4095;
    test_images::write_dng(file, dng);
    for (auto _ : state) {
        benchmark::DoNotOptimize(host::images::read_image(file));
    }
    std::filesystem::remove(file);
    report_image(state, 1);
}

BENCHMARK(BM_ImageStatisticsFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageStatistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageStatisticsFolder)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageDecodeDng)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench
