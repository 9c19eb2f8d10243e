// The switch that forces the baseline build of every vectorised loop, for comparisons and tests.
#pragma once

namespace util {

// True when LUMENTA_BASELINE_KERNELS is set to anything but "" or "0". Read at each call;
// callers choose their loops once and keep the choice.
bool baseline_kernels_forced();

}  // namespace util
