// Independent tasks spread over threads, each task run once, every failure kept.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Runs task(0) ... task(count - 1) on at most `jobs` threads (the calling thread among them;
// below 1 counts as 1), tasks taken in index order; a failing task does not stop the others.
// `done(i)` is called after task i has ended, one call at a time. Returns the exception of
// each task, null where it succeeded, whatever was thrown.
std::vector<std::exception_ptr> run_each_in_parallel(std::size_t count, std::size_t jobs,
                                                     const std::function<void(std::size_t)>& task,
                                                     const std::function<void(std::size_t)>& done = {});

// The same, then rethrows the failure of the lowest-numbered task that failed.
void run_in_parallel(std::size_t count, std::size_t jobs, const std::function<void(std::size_t)>& task,
                     const std::function<void(std::size_t)>& done = {});

// The text of a failure: what() of a standard exception, else "unknown error".
std::string failure_text(const std::exception_ptr& failure);

// The number of hardware threads, at least 1.
std::size_t hardware_jobs();

}  // namespace host
