// Tests of the pacing of repetitive warnings, alone and shared by threads.
#include "analyzer/rate_limited_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using algos::common::RateLimitedMessage;

TEST(RateLimitedMessage, FirstOccasionAndEvery256thAreDue) {
    RateLimitedMessage message;
    std::vector<int> due;
    for (int occasion = 0; occasion < 1000; ++occasion) {
        if (message.due()) {
            due.push_back(occasion);
        }
    }
    EXPECT_EQ(due, (std::vector<int>{0, 256, 512, 768}));
}

// Shared by pipelines on several threads, no occasion is lost: of 4 x 64 x 256 occasions
// exactly 4 x 64 are due.
TEST(RateLimitedMessage, ThreadsSharingOneMessageLoseNoOccasion) {
    RateLimitedMessage message;
    std::atomic<int> due{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int occasion = 0; occasion < 64 * 256; ++occasion) {
                due += message.due() ? 1 : 0;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(due, 4 * 64);
}

}  // namespace
