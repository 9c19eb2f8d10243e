// Choosing between the baseline and the AVX2 build of a hot loop.
#pragma once

// Marks a function to be compiled for AVX2 (x86-64 only); call it only when avx2_loops().
#if defined(__x86_64__)
#define LUMENTA_AVX2 __attribute__((target("avx2")))
#endif

namespace host::images {

// True on an x86-64 processor with AVX2, unless the environment variable
// LUMENTA_BASELINE_KERNELS is set (to anything but "" or "0"), which forces the baseline so
// that tests can run both, as for the plug-in's kernels. Decided once.
bool avx2_loops();

}  // namespace host::images
