// Independent tasks spread over threads, each task run once, every failure kept.
#include "base/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace host {

std::vector<std::exception_ptr> run_each_in_parallel(std::size_t count, std::size_t jobs,
                                                     const std::function<void(std::size_t)>& task,
                                                     const std::function<void(std::size_t)>& done) {
    // Sized before any thread starts, so each task writes only its own element and needs no lock;
    // the joins come before the caller reads it.
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    std::mutex done_lock;
    const auto work = [&] {
        // The atomic increment gives each index to exactly one thread, and a thread that finishes
        // early simply takes the next.
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                failures[i] = std::current_exception();
            }
            // `done` also runs for a failed task. It is called outside the try block, so it must
            // not throw: an exception that leaves a std::thread ends the program.
            if (done) {
                const std::lock_guard<std::mutex> guard(done_lock);
                done(i);
            }
        }
    };
    std::vector<std::thread> threads;
    // No more threads than tasks: 3 tasks with 8 jobs use 3 threads, two started below and the
    // calling one. With no tasks, only the caller runs, and its loop ends at once.
    const std::size_t thread_count = std::min(std::max<std::size_t>(jobs, 1), std::max<std::size_t>(count, 1));
    for (std::size_t i = 1; i < thread_count; ++i) {
        threads.emplace_back(work);
    }
    work();
    for (auto& thread : threads) {
        thread.join();
    }
    return failures;
}

void run_in_parallel(std::size_t count, std::size_t jobs, const std::function<void(std::size_t)>& task,
                     const std::function<void(std::size_t)>& done) {
    // All tasks have ended before anything is rethrown. The lowest index wins, not the earliest
    // failure in time, and the other failures are dropped.
    for (const auto& failure : run_each_in_parallel(count, jobs, task, done)) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// `failure` must not be null, as rethrowing a null exception_ptr is undefined.
std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

// hardware_concurrency may return 0 when the number is unknown.
std::size_t hardware_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace host
