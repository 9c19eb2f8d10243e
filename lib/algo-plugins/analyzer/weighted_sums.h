// The seven sums of the per-frame analysis over the blocks that fall on the light-source map.
#pragma once

#include <cmath>

namespace algos::common {

struct WeightedSums {
    float w = 0.0f;   // block weights
    float r = 0.0f;   // raw r chromaticities
    float b = 0.0f;   // raw b chromaticities
    float p = 0.0f;   // weight x likelihood
    float pr = 0.0f;  // r x p
    float pb = 0.0f;  // b x p
    float pi = 0.0f;  // intensity x p

    // Adds one block in the prescribed order: weight w, raw r and b, p, and r, b and intensity
    // times p as fused multiply-adds. Always inlined: the per-frame kernels are compiled once
    // per instruction set, and an out-of-line copy would be one symbol shared by all of them.
    [[gnu::always_inline]] void add(float intensity, float block_r, float block_b, float weight, float weighted_likelihood) {
        w += weight;
        r += block_r;
        b += block_b;
        p += weighted_likelihood;
        pr = std::fmaf(block_r, weighted_likelihood, pr);
        pb = std::fmaf(block_b, weighted_likelihood, pb);
        pi = std::fmaf(intensity, weighted_likelihood, pi);
    }
};

}  // namespace algos::common
