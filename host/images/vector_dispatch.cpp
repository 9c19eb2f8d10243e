// Choosing between the baseline and the AVX2 build of a hot loop, once per process.
#include "images/vector_dispatch.h"

#include "lumenta_util/kernel_choice.h"

namespace host::images {

bool avx2_loops() {
#if defined(__x86_64__)
    static const bool chosen = __builtin_cpu_supports("avx2") && !util::baseline_kernels_forced();
    return chosen;
#else
    return false;
#endif
}

}  // namespace host::images
