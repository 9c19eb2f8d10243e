// Choice of the weighted-sums kernel, once, when the library is loaded.
#include <cstdlib>
#include <cstring>

#include "analyzer/weighted_sums_kernel.h"

namespace algos::common {

namespace {

bool baseline_forced() {
    const char* value = std::getenv("LUMENTA_BASELINE_KERNELS");
    return value != nullptr && std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0;
}

WeightedSumsKernel choose_kernel() {
#if defined(__x86_64__)
    if (fma_kernels_supported() && !baseline_forced()) {
        return fma::weighted_sums;
    }
#endif
    return baseline::weighted_sums;
}

const WeightedSumsKernel selected_kernel = choose_kernel();

}  // namespace

bool fma_kernels_supported() {
#if defined(__x86_64__)
    __builtin_cpu_init();  // may run before the compiler's own initialisation of the CPU data
    return __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

WeightedSumsKernel selected_weighted_sums_kernel() { return selected_kernel; }

}  // namespace algos::common
