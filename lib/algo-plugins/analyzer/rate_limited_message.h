// Pacing of repetitive warnings: the first occasion and then every 256th is logged.
#pragma once

#include <atomic>
#include <cstdint>

namespace algos::common {

// One per message kind, shared by all blocks of the process (per process, not per pipeline).
// The counter is a byte that wraps around; relaxed atomic increments give the same sequence
// as plain ones within one thread, and pipelines on several threads lose no count.
class RateLimitedMessage {
public:
    // True when this occasion is to be logged.
    bool due() { return counter_.fetch_add(1, std::memory_order_relaxed) == 0; }

private:
    std::atomic<std::uint8_t> counter_{0};
};

}  // namespace algos::common
