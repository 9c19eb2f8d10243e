// White-balance statistics analyzer: gains that make a chromaticity neutral.
#include "analyzer/spectral_analyzer.h"

#include <cmath>

namespace algos::common {

awb_gains SpectralAnalyzer::get_gains(float r, float b) const {
    // Clamping every divisor to at least 1 keeps the gains finite for finite input.
    float g = 512.0f - r - b;
    if (g < 1.0f) {
        g = 1.0f;
    }
    const float r_clamped = r < 1.0f ? 1.0f : r;
    const float b_clamped = b < 1.0f ? 1.0f : b;
    float r_gain = g / r_clamped;
    float b_gain = g / b_clamped;

    // Normalise by the smallest of the two gains and the green gain 1.
    float smallest = b_gain < 1.0f ? b_gain : 1.0f;
    if (!(r_gain > smallest)) {
        smallest = r_gain;
    }
    r_gain = r_gain / smallest;
    const float g_gain = 1.0f / smallest;
    b_gain = b_gain / smallest;

    // Only a non-finite input gets here without finite gains of at least 1.
    const bool finite = std::isfinite(r_gain) && std::isfinite(g_gain) && std::isfinite(b_gain);
    if (!finite || !(r_gain >= 1.0f && g_gain >= 1.0f && b_gain >= 1.0f)) {
        return awb_gains{1.0f, 1.0f, 1.0f};
    }
    return awb_gains{r_gain, g_gain, b_gain};
}

}  // namespace algos::common
