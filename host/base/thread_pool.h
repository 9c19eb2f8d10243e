// Independent tasks spread over threads, each task run once.
#pragma once

#include <cstddef>
#include <functional>

namespace host {

// Runs task(0) ... task(count - 1) on at most `jobs` threads (the calling thread among them),
// tasks taken in index order. After all have ended, rethrows the failure of the lowest-
// numbered task that failed; the other tasks still run.
void run_in_parallel(std::size_t count, std::size_t jobs, const std::function<void(std::size_t)>& task);

// The number of hardware threads, at least 1.
std::size_t hardware_jobs();

}  // namespace host
