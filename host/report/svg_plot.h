// Building blocks of the report's SVG figures: linear scales, axes, colour ramps, escaping.
#pragma once

#include <string>
#include <vector>

namespace host::report {

// Maps the data range [from_lo, from_hi] linearly onto the pixel range [to_lo, to_hi].
class LinearScale {
public:
    LinearScale(double from_lo, double from_hi, double to_lo, double to_hi);
    double operator()(double value) const { return to_lo_ + (value - from_lo_) * factor_; }
    double from_lo() const { return from_lo_; }
    double from_hi() const { return from_hi_; }

private:
    double from_lo_;
    double from_hi_;
    double to_lo_;
    double factor_;
};

// The plot area of a figure in pixels, and its two scales.
struct PlotArea {
    double left;
    double top;
    double width;
    double height;
    LinearScale x(double lo, double hi) const { return {lo, hi, left, left + width}; }
    // Data grow upwards.
    LinearScale y(double lo, double hi) const { return {lo, hi, top + height, top}; }
};

// A pixel coordinate as short text (one decimal); one that is not finite or beyond 1e6 is put
// at -1e6 or 1e6, outside any figure.
std::string px(double value);
// A data value as short text for labels and hover texts ("-" when not finite, three digits
// and an exponent from 1e15 on).
std::string label_number(double value, int decimals);
// Text made safe for SVG and HTML content and attribute values.
std::string escape(const std::string& text);

// Tick positions of about `count` round values (1, 2 or 5 times a power of ten) in [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int count);

// Frame, grid lines, ticks and labels of a plot area; `x_label` below, `y_label` turned on the left.
std::string axes(const PlotArea& area, const LinearScale& x, const LinearScale& y, const std::string& x_label,
                 const std::string& y_label, int tick_count = 6);

// "#rrggbb" of a sequential ramp from light (0) to dark (1), for the likelihood.
std::string likelihood_colour(double fraction);
// "#rrggbb" of a ramp from early (0) to late (1), for the order of points in time.
std::string time_colour(double fraction);
// The i-th colour of a qualitative palette (modes, groups).
std::string category_colour(std::size_t index);

}  // namespace host::report
