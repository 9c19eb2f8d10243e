// Progress of a tune on standard error, shown only when it is a terminal: evaluations done,
// the best objective of each fit so far, elapsed and estimated remaining time.
#include "tune/tune_progress.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>
#include <utility>

namespace host {

namespace {

// Redraws one status line in place while evaluations come in from several threads. evaluated
// counts each one under the mutex, keeps the smallest value of its fit and calls show once half a
// second has passed since the last drawing; show takes no lock of its own. restart zeroes the
// count and the clock for a new stage but leaves the best values, where infinity marks a fit
// without a value yet.
constexpr std::chrono::milliseconds update_interval{500};
constexpr const char* erase_line = "\r\x1b[K";

}  // namespace

TuneProgress::TuneProgress(std::vector<std::string> fits, std::size_t planned)
    : enabled_(::isatty(STDERR_FILENO) == 1),
      fits_(std::move(fits)),
      best_(fits_.size(), std::numeric_limits<double>::infinity()),
      planned_(planned),
      start_(std::chrono::steady_clock::now()),
      last_shown_(start_) {}

TuneProgress::~TuneProgress() {
    // shown_ is set only by show, so a run that drew nothing ends without output; otherwise the
    // last counts are drawn and the newline keeps them on screen.
    if (shown_) {
        show();
        std::fputc('\n', stderr);
    }
}

void TuneProgress::evaluated(std::size_t fit, double value) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (value < best_[fit]) {
        best_[fit] = value;
    }
    if (enabled_ && std::chrono::steady_clock::now() - last_shown_ >= update_interval) {
        show();
    }
}

void TuneProgress::restart(std::string stage, std::size_t planned) {
    const std::lock_guard<std::mutex> lock(mutex_);
    stage_ = std::move(stage);
    planned_ = planned;
    done_ = 0;
    start_ = std::chrono::steady_clock::now();
}

void TuneProgress::show() {
    last_shown_ = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(last_shown_ - start_).count();
    std::string best;
    for (std::size_t i = 0; i < fits_.size(); ++i) {
        if (std::isfinite(best_[i])) {
            char text[64];
            std::snprintf(text, sizeof text, " %s %.3f", fits_[i].c_str(), best_[i]);
            best += text;
        }
    }
    // Assumes the remaining evaluations take as long as the average so far: 40 of 100 done in 20 s
    // gives 20 * 60 / 40 = 30 s. The first test avoids a division by zero, the second an unsigned
    // wrap when more are done than planned.
    const double left = done_ > 0 && planned_ > done_ ? elapsed * static_cast<double>(planned_ - done_) / done_ : 0.0;
    std::fprintf(stderr, "%s%s: %zu/%zu evaluations, %.0f s, about %.0f s left; best:%s\r", erase_line,
                 stage_.c_str(), done_, planned_, elapsed, left, best.c_str());
    std::fflush(stderr);
    shown_ = true;
}

}  // namespace host
