// Count of heap allocations, kept per thread by the replaced global operator new.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made so far by the calling thread (the counted benchmarks allocate on theirs).
std::uint64_t allocation_count();

}  // namespace bench
