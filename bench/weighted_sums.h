// The seven sums of the analysis, for the loops the analysis is compared with.
#pragma once

#include <cmath>

namespace bench {

struct WeightedSums {
    float w = 0.0f;
    float r = 0.0f;
    float b = 0.0f;
    float p = 0.0f;
    float pr = 0.0f;
    float pb = 0.0f;
    float pi = 0.0f;
};

// Adds one block as the analysis does, in its order: weight w, raw r and b, and p (weight
// times likelihood) with r, b and intensity times p as fused multiply-adds.
inline void add_block(WeightedSums& sums, float intensity, float r, float b, float w, float p) {
    sums.w += w;
    sums.r += r;
    sums.b += b;
    sums.p += p;
    sums.pr = std::fmaf(r, p, sums.pr);
    sums.pb = std::fmaf(b, p, sums.pb);
    sums.pi = std::fmaf(intensity, p, sums.pi);
}

}  // namespace bench
