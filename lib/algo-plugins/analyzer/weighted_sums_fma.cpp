// The weighted-sums kernel for x86-64 processors with FMA (this file is compiled with -mfma).
#include "analyzer/weighted_sums_kernel.h"

#if defined(__x86_64__)

namespace algos::common::fma {

#include "analyzer/weighted_sums_loop.inc"

}  // namespace algos::common::fma

#endif
