// Pacing of repetitive warnings: the first occasion and then every 256th is logged.
#pragma once

#include <cstdint>

namespace algos::common {

// One per message kind, shared by all blocks of the process. The counter is a plain byte that
// wraps around; a lost increment under concurrent use only shifts the next message.
class RateLimitedMessage {
public:
    // True when this occasion is to be logged.
    bool due() { return counter_++ == 0; }

private:
    std::uint8_t counter_ = 0;
};

}  // namespace algos::common
