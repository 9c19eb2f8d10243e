// The switch that forces the baseline build of every vectorised loop, for comparisons and tests.
#include "lumenta_util/kernel_choice.h"

#include <cstdlib>
#include <cstring>

namespace util {

bool baseline_kernels_forced() {
    const char* value = std::getenv("LUMENTA_BASELINE_KERNELS");
    return value != nullptr && std::strcmp(value, "") != 0 && std::strcmp(value, "0") != 0;
}

}  // namespace util
