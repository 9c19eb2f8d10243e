// The weighted-sums kernel for the baseline instruction set.
#include "analyzer/weighted_sums_kernel.h"

namespace algos::common::baseline {

#include "analyzer/weighted_sums_loop.inc"

}  // namespace algos::common::baseline
