// Work on many items on all cores: threads take the next item from a shared counter.
#include "images/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace host::images {

// Shares the items among a pool in which the calling thread takes part: it starts used - 1
// threads, runs the same loop itself, then joins them, so the locals they capture by reference
// outlive every use. Each index is claimed by one atomic increment. The work runs unlocked and
// must tolerate concurrent calls, while both callbacks run under one mutex.
void parallel_for(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& work,
                  const std::function<void(std::size_t, const std::string&)>& failed,
                  const std::function<void()>& done) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // More threads than items would find nothing to do: 3 items on 8 cores use 3. With no items,
    // no thread is started and the caller's own loop ends at once.
    const std::size_t used = std::min<std::size_t>(count, threads == 0 ? cores : threads);
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            std::string error;
            try {
                work(i);
            } catch (const std::exception& e) {
                error = e.what();
            }
            const std::lock_guard<std::mutex> guard(lock);
            if (!error.empty()) {
                failed(i, error);
            }
            done();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < used; ++t) {
        pool.emplace_back(worker);
    }
    worker();
    for (std::thread& thread : pool) {
        thread.join();
    }
}

}  // namespace host::images
