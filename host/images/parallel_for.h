// Work on many items on all cores.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace host::images {

// Calls work(i) for every i in [0, count) on up to `threads` threads (0: one per core), each
// item once. An exception thrown by work(i) is caught and reported by `failed(i, message)`;
// the other items go on. `done()` is called after each item, under a lock.
void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, const std::string&)>& failed,
                  const std::function<void()>& done);

}  // namespace host::images
