// Tests of the thread pool: every task once, every failure kept whatever its type, the lowest rethrown.
#include "base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ThreadPoolTest, RunsEveryTaskOnceAndCallsDoneAfterEach) {
    for (const std::size_t jobs : {0, 1, 3, 64}) {
        std::vector<std::atomic<int>> runs(100);
        std::size_t done_calls = 0;  // done is called one at a time, so a plain counter is safe
        host::run_in_parallel(runs.size(), jobs, [&](std::size_t i) { ++runs[i]; },
                              [&](std::size_t i) {
                                  EXPECT_EQ(runs[i].load(), 1);
                                  ++done_calls;
                              });
        for (const auto& count : runs) {
            EXPECT_EQ(count.load(), 1) << jobs << " jobs";
        }
        EXPECT_EQ(done_calls, runs.size());
    }
}

TEST(ThreadPoolTest, KeepsEveryFailureAndStillRunsTheOtherTasks) {
    std::atomic<int> finished{0};
    const auto failures = host::run_each_in_parallel(6, 4, [&](std::size_t i) {
        if (i == 1) {
            throw std::runtime_error("task 1");
        }
        if (i == 3) {
            throw 42;  // not a standard exception: still a failure, never a termination
        }
        if (i == 4) {
            throw std::runtime_error("");  // an empty message is a failure all the same
        }
        ++finished;
    });
    ASSERT_EQ(failures.size(), 6u);
    EXPECT_EQ(finished.load(), 3);
    EXPECT_EQ(host::failure_text(failures[1]), "task 1");
    EXPECT_EQ(host::failure_text(failures[3]), "unknown error");
    ASSERT_TRUE(failures[4]);
    EXPECT_EQ(host::failure_text(failures[4]), "");
    for (const std::size_t ok : {0, 2, 5}) {
        EXPECT_FALSE(failures[ok]) << ok;
    }
}

TEST(ThreadPoolTest, RethrowsTheLowestNumberedFailureOfAnyType) {
    try {
        host::run_in_parallel(8, 4, [](std::size_t i) {
            if (i == 2) {
                throw 7;
            }
            if (i == 5) {
                throw std::runtime_error("task 5");
            }
        });
        FAIL() << "no failure rethrown";
    } catch (int value) {
        EXPECT_EQ(value, 7);
    }
}

TEST(ThreadPoolTest, NoTasksRunsNothing) {
    EXPECT_TRUE(host::run_each_in_parallel(0, 4, [](std::size_t) { FAIL(); }).empty());
    EXPECT_GE(host::hardware_jobs(), 1u);
}

}  // namespace
