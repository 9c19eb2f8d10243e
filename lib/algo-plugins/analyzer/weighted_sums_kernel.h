// The per-frame kernel of the analysis, compiled for the baseline and, on x86-64, for FMA and AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "analyzer/map_cell.h"
#include "analyzer/weighted_sums.h"

namespace algos::common {

// One frame's blocks against the light-source map.
struct SumsInput {
    const std::uint32_t* blocks;  // four values per block: intensity, r, b, pixel count
    std::uint32_t block_count;
    const std::uint8_t* weights;  // one byte per block, or null for none
    // The map, shape_r cells per row, fewer than 2^31 cells (the analyzer's have at most 2^24);
    // at least cell 0, which the scalar kernels read for blocks off the map.
    const float* cells;
    std::size_t shape_r;
    GridTransform grid;
};

using WeightedSumsKernel = WeightedSums (*)(const SumsInput& input);

// The seven sums over the blocks; a block off the map adds zeros. The same loop in two builds:
// std::fmaf is a library call in the baseline and one instruction in the FMA build, and both
// round exactly once, so the sums are bit-identical.
namespace baseline {
WeightedSums weighted_sums(const SumsInput& input);
}
#if defined(__x86_64__)
namespace fma {
WeightedSums weighted_sums(const SumsInput& input);
}
// The AVX2 build finds the cells, likelihoods and converted values of 8 blocks at once with the
// same operations on 8 lanes, then adds them in the same order with the same scalar arithmetic.
namespace avx2 {
WeightedSums weighted_sums(const SumsInput& input);
}
#endif

// The kernel chosen when the library was loaded: the AVX2 build when the processor has AVX2
// and FMA, else the FMA build when it has FMA, unless the environment variable
// LUMENTA_BASELINE_KERNELS is set (to anything but "" or "0"), which forces the baseline, so
// that tests can run every build.
WeightedSumsKernel selected_weighted_sums_kernel();
// Whether the processor can run the FMA build.
bool fma_kernels_supported();
// Whether the processor can run the AVX2 build (AVX2 and FMA).
bool avx2_kernels_supported();

}  // namespace algos::common
