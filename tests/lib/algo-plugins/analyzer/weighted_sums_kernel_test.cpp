// Tests of the weighted-sums kernels: the baseline and the FMA build give the same bits.
#include "analyzer/weighted_sums_kernel.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using algos::common::GridTransform;
using algos::common::SumsInput;
using algos::common::WeightedSums;

std::vector<std::uint32_t> bits_of(const WeightedSums& sums) {
    const float values[] = {sums.w, sums.r, sums.b, sums.p, sums.pr, sums.pb, sums.pi};
    std::vector<std::uint32_t> bits(7);
    std::memcpy(bits.data(), values, sizeof values);
    return bits;
}

// A random frame over a map of random likelihoods, about a third of its blocks off the map,
// with and without weight bytes: the two builds agree bit for bit.
TEST(WeightedSumsKernel, BaselineAndFmaBuildsGiveTheSameBits) {
#if defined(__x86_64__)
    if (!algos::common::fma_kernels_supported()) {
        GTEST_SKIP() << "the processor has no FMA";
    }
    std::mt19937 random(20261223);
    std::uniform_real_distribution<float> likelihood(0.0f, 1.0f);
    std::uniform_int_distribution<std::uint32_t> chromaticity(0, 400);
    std::uniform_int_distribution<std::uint32_t> value(0, 2047);
    std::uniform_int_distribution<std::uint32_t> byte(0, 255);
    const std::size_t shape_r = 37;
    const std::size_t shape_b = 29;
    std::vector<float> cells(shape_r * shape_b);
    for (float& cell : cells) {
        cell = likelihood(random);
    }
    // The map covers chromaticities 60 to 260 along r and 40 to 240 along b.
    const GridTransform grid{36.0f / 200.0f, 0.5f - 36.0f * 60.0f / 200.0f, 28.0f / 200.0f,
                             0.5f - 28.0f * 40.0f / 200.0f, 37.0f, 29.0f};
    for (int frame = 0; frame < 20; ++frame) {
        const std::uint32_t block_count = 64 * 48;
        std::vector<std::uint32_t> blocks;
        std::vector<std::uint8_t> weights;
        for (std::uint32_t k = 0; k < block_count; ++k) {
            blocks.insert(blocks.end(), {value(random), chromaticity(random), chromaticity(random), value(random)});
            weights.push_back(static_cast<std::uint8_t>(byte(random)));
        }
        for (const bool weighted : {false, true}) {
            const SumsInput input{blocks.data(), block_count, weighted ? weights.data() : nullptr,
                                  cells.data(),  shape_r,     grid};
            const WeightedSums baseline = algos::common::baseline::weighted_sums(input);
            EXPECT_EQ(bits_of(algos::common::fma::weighted_sums(input)), bits_of(baseline))
                << "frame " << frame << (weighted ? " with" : " without") << " weights";
            EXPECT_GT(baseline.p, 0.0f);
            EXPECT_LT(baseline.w, static_cast<float>(block_count) * 2047.0f * (weighted ? 255.0f : 1.0f));
        }
    }
#else
    GTEST_SKIP() << "only x86-64 has a second build";
#endif
}

// LUMENTA_BASELINE_KERNELS, as CI sets it for its second run of the suite, selects the baseline.
TEST(WeightedSumsKernel, EnvironmentForcesTheBaseline) {
    const char* forced = std::getenv("LUMENTA_BASELINE_KERNELS");
    const bool baseline_forced = forced != nullptr && std::strcmp(forced, "") != 0 && std::strcmp(forced, "0") != 0;
    const bool fma_expected = algos::common::fma_kernels_supported() && !baseline_forced;
#if defined(__x86_64__)
    EXPECT_EQ(algos::common::selected_weighted_sums_kernel(),
              fma_expected ? &algos::common::fma::weighted_sums : &algos::common::baseline::weighted_sums);
#else
    EXPECT_FALSE(fma_expected);
    EXPECT_EQ(algos::common::selected_weighted_sums_kernel(), &algos::common::baseline::weighted_sums);
#endif
}

}  // namespace
