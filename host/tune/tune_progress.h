// Progress of a tune on standard error, shown only when it is a terminal: evaluations done,
// the best objective of each fit so far, elapsed and estimated remaining time.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace host {

class TuneProgress {
public:
    // `fits` names each fit (the held-out group, or "all"); `planned` is the number of
    // evaluations expected in all.
    TuneProgress(std::vector<std::string> fits, std::size_t planned);
    ~TuneProgress();
    TuneProgress(const TuneProgress&) = delete;
    TuneProgress& operator=(const TuneProgress&) = delete;

    // One evaluation of fit `fit` with objective `value`; safe from any thread.
    void evaluated(std::size_t fit, double value);
    // Starts a new stage with its own plan (the fits keep their best values).
    void restart(std::string stage, std::size_t planned);

private:
    void show();

    std::mutex mutex_;
    bool enabled_;
    bool shown_ = false;
    std::string stage_ = "fit";
    std::vector<std::string> fits_;
    std::vector<double> best_;
    std::size_t planned_;
    std::size_t done_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace host
