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
// A name cut to `longest` bytes (never inside a UTF-8 sequence) ending in "…"; as it is when shorter.
std::string shortened(const std::string& name, std::size_t longest);
// The SVG text of a name cut to `longest`, with the whole name as its hover text when cut.
std::string short_name_svg(const std::string& name, std::size_t longest);

// Tick positions of about `count` round values (1, 2 or 5 times a power of ten) in [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int count);

// A tick of an axis: where it is, in data units, and its label.
struct AxisTick {
    double value;
    std::string text;
};

// Ticks at about `count` round values of the scale's range, labelled with up to 3 decimals.
std::vector<AxisTick> number_ticks(const LinearScale& scale, int count);

// Frame, grid lines, ticks and labels of a plot area; `x_label` below, `y_label` turned on the left.
std::string axes(const PlotArea& area, const LinearScale& x, const LinearScale& y, const std::string& x_label,
                 const std::string& y_label, int tick_count = 6);
// The same with the ticks given.
std::string ticked_axes(const PlotArea& area, const LinearScale& x, const LinearScale& y,
                        const std::vector<AxisTick>& x_ticks, const std::vector<AxisTick>& y_ticks,
                        const std::string& x_label, const std::string& y_label);

// One entry of a figure's legend: its swatch (SVG), its text with the baseline at (x, y), and
// `mark`, the CSS selector of the marks it explains in the same figure.
std::string legend_entry(const std::string& swatch, double x, double y, const std::string& text,
                         const std::string& mark);

// An x-shaped mark centred on (x, y), `half` pixels either way, with `inner` (SVG) inside it.
std::string cross_mark(const std::string& css_class, double x, double y, double half, const std::string& inner);

// A legend entry with a square swatch: the swatch's class is "key-" + key.
struct LegendItem {
    std::string key;
    std::string text;
    std::string mark;  // the CSS selector of its marks
};

// A legend of square swatches downwards from (x, y), of the items whose marks `body` draws.
std::string legend_column(const std::vector<LegendItem>& items, const std::string& body, double x, double y);

// Whether `svg` holds a mark that `selector` selects: "tag.class.class" (an element of the tag
// whose class attribute starts with those classes) or ".class ..." (any with that first class),
// as the figures write their marks. Legends list only what their figure draws.
bool draws(const std::string& svg, const std::string& selector);

// Places text labels of a figure so that none overlaps another or leaves `bounds`: each label
// goes right of, left of, above or below its point, whichever is free first, or nowhere.
class LabelPlacer {
public:
    explicit LabelPlacer(const PlotArea& bounds) : bounds_(bounds) {}
    // The SVG <text> of `text` (font size `font_px`) near (x, y) with `css_class`; empty when
    // every place is taken (the caller's marker keeps the name in its hover text).
    std::string place(double x, double y, const std::string& text, const std::string& css_class, double font_px);

private:
    struct Box {
        double left, top, right, bottom;
    };
    PlotArea bounds_;
    std::vector<Box> placed_;
};

// "#rrggbb" of a sequential ramp from light (0) to dark (1), for the likelihood.
std::string likelihood_colour(double fraction);
// "#rrggbb" of a ramp from early (0) to late (1), for the order of points in time.
std::string time_colour(double fraction);
// The i-th colour of a qualitative palette (modes, groups).
std::string category_colour(std::size_t index);

}  // namespace host::report
