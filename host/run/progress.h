// Progress of a long run on standard error, shown only when it is a terminal.
#pragma once

#include <chrono>
#include <cstddef>

namespace host {

// Shows "N cycles, R cycles/s" (or another unit) on one terminal line, updated at most twice a second. The
// cursor waits at the start of that line, so that other text on standard error overwrites it
// rather than being appended to it.
class Progress {
public:
    explicit Progress(const char* unit = "cycles");
    // Ends the progress line.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void cycle_done();
    // Erases the progress line before other text goes to standard error.
    void clear();

private:
    void show();

    const char* unit_;
    bool enabled_;
    bool shown_ = false;
    std::size_t cycles_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace host
