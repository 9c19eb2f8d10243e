// Progress of a long run on standard error, shown only when it is a terminal.
#include "run/progress.h"

#include <cstdio>
#include <unistd.h>

namespace host {

namespace {

constexpr std::chrono::milliseconds update_interval{500};
// Back to the start of the line and erase it (an ANSI terminal control).
constexpr const char* erase_line = "\r\x1b[K";

}  // namespace

Progress::Progress(const char* unit)
    : unit_(unit), enabled_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()), last_shown_(start_) {}

Progress::~Progress() {
    if (shown_) {
        show();
        std::fputc('\n', stderr);
    }
}

void Progress::cycle_done() {
    ++cycles_;
    if (enabled_ && std::chrono::steady_clock::now() - last_shown_ >= update_interval) {
        show();
    }
}

void Progress::clear() {
    if (shown_) {
        std::fputs(erase_line, stderr);
        std::fflush(stderr);
    }
}

void Progress::show() {
    last_shown_ = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(last_shown_ - start_).count();
    std::fprintf(stderr, "%s%zu %s, %.1f %s/s\r", erase_line, cycles_, unit_,
                 seconds > 0.0 ? cycles_ / seconds : 0.0, unit_);
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace host
