// Rate limiter over frame time stamps, its blending weight, and linear remapping.
#include "lumenta_algo_tools/timestamp_timer.h"

#include <cmath>
#include <limits>

namespace AlgoHelpers {

namespace {

// Microseconds from `from` to `to` (to >= from), without signed overflow; saturated.
std::int64_t elapsed_us(std::int64_t from, std::int64_t to) {
    // Unsigned subtraction wraps instead of overflowing: from the lowest to the highest int64 it
    // gives 2^64 - 1, which is then capped at 2^63 - 1.
    const std::uint64_t elapsed = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(elapsed > max ? max : elapsed);
}

}  // namespace

TimestampTimer::TimestampTimer(float max_runs_per_second) : max_runs_per_second_(max_runs_per_second) {}

void TimestampTimer::set_max_runs_per_second(float max_runs_per_second) { max_runs_per_second_ = max_runs_per_second; }

bool TimestampTimer::tick(std::int64_t time_us, std::int32_t /*sequence*/) {
    // last_interval_us_ keeps its old value on this path; restarted_ stops get_alpha() from using
    // it.
    if (!has_last_ || time_us < last_time_us_) {
        has_last_ = true;
        restarted_ = true;
        last_time_us_ = time_us;
        return true;
    }
    const std::int64_t interval_us = elapsed_us(last_time_us_, time_us);
    const double rate = max_runs_per_second_;
    const bool limited = rate > 0.0 && !std::isinf(rate);
    // At rate 30 the limit is 33333.3, so 33333 is rejected and 33334 accepted. A rejected frame
    // changes no state, so the wait still counts from the last accepted one.
    if (limited && static_cast<double>(interval_us) < 1e6 / rate) {
        return false;
    }
    restarted_ = false;
    last_interval_us_ = interval_us;
    last_time_us_ = time_us;
    return true;
}

float TimestampTimer::get_alpha(float half_time) const {
    // The negated test also catches a NaN half-time.
    if (restarted_ || !(half_time > 0.0f)) {
        return 1.0f;
    }
    const double dt = static_cast<double>(last_interval_us_) / 1e6;
    // With a half-time of 0.5, a dt of 0.5 gives 0.5 and a dt of 1 gives 0.75.
    return static_cast<float>(1.0 - std::exp2(-dt / static_cast<double>(half_time)));
}

// Not clamped: remap(15, 0, 10, 0, 1) gives 1.5.
float remap(float x, float x0, float x1, float y0, float y1) { return y0 + (x - x0) * (y1 - y0) / (x1 - x0); }

}  // namespace AlgoHelpers
