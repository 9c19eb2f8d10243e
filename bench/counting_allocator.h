// Count of the program's heap allocations, kept by the replaced global operator new.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made so far by the whole program.
std::uint64_t allocation_count();

}  // namespace bench
