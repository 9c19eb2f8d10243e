// Compiling a hot loop for the baseline and for wider vector units, chosen when the program loads.
#pragma once

// On x86-64 the function is compiled twice, for AVX2 and for the baseline, and the processor's
// version is chosen at load time; results are the same, only the lanes differ.
#if defined(__x86_64__)
#define LUMENTA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LUMENTA_VECTOR_CLONES
#endif
