// Choice of the weighted-sums kernel, once, when the library is loaded.
#include "analyzer/weighted_sums_kernel.h"
#include "lumenta_util/kernel_choice.h"

namespace algos::common {

namespace {

WeightedSumsKernel choose_kernel() {
#if defined(__x86_64__)
    if (!util::baseline_kernels_forced()) {
        if (avx2_kernels_supported()) {
            return avx2::weighted_sums;
        }
        if (fma_kernels_supported()) {
            return fma::weighted_sums;
        }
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

bool avx2_kernels_supported() {
#if defined(__x86_64__)
    return fma_kernels_supported() && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

WeightedSumsKernel selected_weighted_sums_kernel() { return selected_kernel; }

}  // namespace algos::common
