// Counting replacement of the global allocation functions (the aligned and array forms use these).
#include "counting_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// One count per thread. A count shared by all threads would cost every allocation of the
// process a locked instruction, which the host itself never pays: about 3 % of a tuning
// candidate's time, which allocates, and nothing of its floor, which does not.
thread_local std::uint64_t allocations = 0;

}  // namespace

namespace bench {

std::uint64_t allocation_count() { return allocations; }

}  // namespace bench

void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The replaced new above allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop
