// Rate limiter and blending weight driven by frame time stamps.
#pragma once

#include <cstdint>

namespace AlgoHelpers {

// Times are the capture times of frames in microseconds. tick() accepts the first frame,
// and later a frame at least 1e6 / rate microseconds after the last accepted one; a rate
// that is +infinity, NaN or not above 0 accepts every frame. A time earlier than the last
// accepted one is accepted as a restart.
class TimestampTimer {
public:
    explicit TimestampTimer(float max_runs_per_second);

    void set_max_runs_per_second(float max_runs_per_second);
    // `sequence` (the frame number) is not used for timing.
    bool tick(std::int64_t time_us, std::int32_t sequence);
    // Weight of the new value in (1 - alpha) * old + alpha * new for the frame just
    // accepted: 1 after the first accepted frame or a restart; otherwise, with dt the
    // seconds between the last two accepted frames, 1 - 2^(-dt / half_time) for a
    // half-time above 0 and 1 for one at or below 0. Computed in double.
    float get_alpha(float half_time) const;

private:
    float max_runs_per_second_;
    bool has_last_ = false;
    bool restarted_ = true;
    std::int64_t last_time_us_ = 0;
    std::int64_t last_interval_us_ = 0;
};

// y0 + (x - x0) * (y1 - y0) / (x1 - x0), in single precision.
float remap(float x, float x0, float x1, float y0, float y1);

}  // namespace AlgoHelpers
