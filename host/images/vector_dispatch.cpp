// Choosing between the baseline and the AVX2 build of a hot loop, once per process.
#include "images/vector_dispatch.h"

#include <cstdlib>
#include <cstring>

namespace host::images {

namespace {

bool baseline_forced() {
    const char* value = std::getenv("LUMENTA_BASELINE_KERNELS");
    return value != nullptr && std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0;
}

}  // namespace

bool avx2_loops() {
#if defined(__x86_64__)
    static const bool chosen = __builtin_cpu_supports("avx2") && !baseline_forced();
    return chosen;
#else
    return false;
#endif
}

}  // namespace host::images
