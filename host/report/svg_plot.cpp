// Building blocks of the report's SVG figures: linear scales, axes, colour ramps, escaping.
#include "svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace host::report {

namespace {

// Bounds the loop in nice_ticks, which counts from 0 to this value inclusive. A caller that asks
// for a huge count therefore gets at most 51 ticks.
constexpr int max_ticks = 50;

// Channels run from 0 to 255 but stay fractional, so that ramp can blend them; rounding happens
// once, in hex.
struct Rgb8 {
    double r, g, b;
};

std::string hex(const Rgb8& colour) {
    // Seven characters and the terminating zero fit exactly. This relies on channels within 0 to
    // 255, which ramp keeps because it blends between two stops with a weight from 0 to 1.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(colour.r)),
                  static_cast<int>(std::lround(colour.g)), static_cast<int>(std::lround(colour.b)));
    return text;
}

// Linear interpolation between the stops of a ramp, `fraction` clamped to [0, 1].
template <std::size_t N>
std::string ramp(const std::array<Rgb8, N>& stops, double fraction) {
    // The finite test has to come first, since std::clamp passes NaN through. NaN and both
    // infinities take the first stop. With 5 stops, a fraction of 0.6 gives position 2.4: 0.4 of
    // the way from stop 2 to stop 3.
    const double position = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * (N - 1);
    // At fraction 1 the position is N - 1; capping at N - 2 keeps stops[low + 1] in range and
    // makes t equal 1, which yields the last stop. A ramp needs at least two stops.
    const std::size_t low = std::min(static_cast<std::size_t>(position), N - 2);
    const double t = position - static_cast<double>(low);
    const Rgb8& a = stops[low];
    const Rgb8& b = stops[low + 1];
    // For likelihood_colour(0.6), {245, 140, 70} and {205, 60, 40} blend at t = 0.4 into {229,
    // 108, 58}, written as #e56c3a.
    return hex({a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t});
}

}  // namespace

// The target's upper end is not stored, as it survives only in the factor. An empty data range
// gets factor 0, so every finite value lands on to_lo instead of dividing by zero. A falling
// target range gives a negative factor: PlotArea::y(0, 10) with top 24 and height 150 has factor
// -15 and puts the value 4 at 174 - 60 = 114.
LinearScale::LinearScale(double from_lo, double from_hi, double to_lo, double to_hi)
    : from_lo_(from_lo), from_hi_(from_hi), to_lo_(to_lo),
      factor_(from_hi != from_lo ? (to_hi - to_lo) / (from_hi - from_lo) : 0.0) {}

// Far outside any figure: where a coordinate that is not finite or absurdly large is put, so
// that the SVG stays valid and the point shows nowhere.
constexpr double farthest_coordinate = 1e6;

std::string px(double value) {
    // NaN has to be replaced before the clamp, which would return it unchanged; infinities are
    // caught by the clamp itself. label_number then gets only finite values up to 1e6, so neither
    // its "-" nor its exponent form can end up in a coordinate.
    if (std::isnan(value)) {
        value = -farthest_coordinate;
    }
    return label_number(std::clamp(value, -farthest_coordinate, farthest_coordinate), 1);
}

std::string label_number(double value, int decimals) {
    if (!std::isfinite(value)) {
        return "-";
    }
    char text[64];
    if (std::fabs(value) >= 1e15) {  // beyond this the digits are no help to a reader
        std::snprintf(text, sizeof text, "%.3g", value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    // Zeros are stripped only behind a decimal point; without this test "100" at 0 decimals would
    // shrink to "1". At 3 decimals 2.5 goes from "2.500" to "2.5", and 3 goes from "3.000" through
    // "3." to "3".
    if (shown.find('.') != std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.') {
            shown.pop_back();
        }
    }
    // A small negative value can round to zero and keep its sign: -0.04 at one decimal is "-0.0",
    // stripped to "-0".
    return shown == "-0" ? "0" : shown;
}

std::string escape(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
    // One pass over the input, so the ampersands of the replacements are not escaped again. A
    // second call on the result would do just that, so text is escaped once, where it enters the
    // markup. Bytes of multi-byte UTF-8 characters take the default branch unchanged.
    for (const char c : text) {
        switch (c) {
        case '&': safe += "&amp;"; break;
        case '<': safe += "&lt;"; break;
        case '>': safe += "&gt;"; break;
        case '"': safe += "&quot;"; break;
        case '\'': safe += "&#39;"; break;
        default: safe += c;
        }
    }
    return safe;
}

std::string shortened(const std::string& name, std::size_t longest) {
    // Lengths are in bytes, not characters, and a limit of 0 means no limit.
    if (name.size() <= longest || longest == 0) {
        return name;
    }
    std::size_t cut = longest - 1;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until it stands
    // before the start of one. "Zoé-x" is 6 bytes; with a limit of 4 the cut starts at 3, inside
    // the "é", and moves to 2, giving "Zo…".
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return name.substr(0, cut) + "…";
}

std::string short_name_svg(const std::string& name, std::size_t longest) {
    const std::string shown = shortened(name, longest);
    // Cutting comes before escaping, so no entity is split. The result is markup meant for the
    // inside of a <text> element, and must not be escaped again.
    return escape(shown) + (shown == name ? "" : "<title>" + escape(name) + "</title>");
}

std::vector<double> nice_ticks(double lo, double hi, int count) {
    // Written as !(hi > lo) so that NaN limits are caught too, along with empty and reversed
    // ranges.
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || count < 1) {
        return {lo};
    }
    const double rough = (hi - lo) / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    // Takes the first round step that is not below the rough one. For 0 to 23 with count 6, rough
    // is about 3.83 and power is 1, so the step is 5 and the ticks are 0, 5, 10, 15 and 20. The
    // factor 10 covers rough steps above 5 times the power.
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) {
            break;
        }
    }
    // Counted in steps, so that a step below the precision of lo cannot loop for ever.
    const double first = std::ceil(lo / step);
    // The small allowance keeps a tick that falls on hi: 0.3 / 0.1 comes out just under 3 in
    // floating point and would otherwise lose the tick at 0.3.
    const double last = std::floor(hi / step + 1e-9);
    std::vector<double> ticks;
    for (int i = 0; i <= max_ticks && first + i <= last; ++i) {
        const double tick = (first + i) * step;
        ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
    }
    // A range can lie between two round values: 0.1 to 0.9 with count 1 gets step 1 and no
    // multiple inside. Falling back to lo means callers always get at least one tick.
    return ticks.empty() ? std::vector<double>{lo} : ticks;
}

std::vector<AxisTick> number_ticks(const LinearScale& scale, int count) {
    std::vector<AxisTick> ticks;
    for (const double tick : nice_ticks(scale.from_lo(), scale.from_hi(), count)) {
        ticks.push_back({tick, label_number(tick, 3)});
    }
    return ticks;
}

std::string axes(const PlotArea& area, const LinearScale& x, const LinearScale& y, const std::string& x_label,
                 const std::string& y_label, int tick_count) {
    // The vertical axis gets two thirds as many ticks, but asks for no fewer than 2. Multiplying
    // first matters in integer arithmetic: 10 * 2 / 3 is 6, while 2 / 3 alone would be 0.
    return ticked_axes(area, x, y, number_ticks(x, tick_count), number_ticks(y, std::max(2, tick_count * 2 / 3)),
                       x_label, y_label);
}

std::string ticked_axes(const PlotArea& area, const LinearScale& x, const LinearScale& y,
                        const std::vector<AxisTick>& x_ticks, const std::vector<AxisTick>& y_ticks,
                        const std::string& x_label, const std::string& y_label) {
    // SVG coordinates grow downwards, so the lower edge has the larger y. Both scales must have
    // been made for this same area, as ticks are placed by them without clipping.
    const double bottom = area.top + area.height;
    std::string svg = "<g class=\"axes\">";
    for (const AxisTick& tick : x_ticks) {
        const std::string at = px(x(tick.value));
        svg += "<line class=\"grid\" x1=\"" + at + "\" y1=\"" + px(area.top) + "\" x2=\"" + at + "\" y2=\"" +
               px(bottom) + "\"/><text class=\"tick\" x=\"" + at + "\" y=\"" + px(bottom + 14) +
               "\" text-anchor=\"middle\">" + escape(tick.text) + "</text>";
    }
    for (const AxisTick& tick : y_ticks) {
        const std::string at = px(y(tick.value));
        svg += "<line class=\"grid\" x1=\"" + px(area.left) + "\" y1=\"" + at + "\" x2=\"" +
               px(area.left + area.width) + "\" y2=\"" + at + "\"/><text class=\"tick\" x=\"" + px(area.left - 5) +
               "\" y=\"" + px(y(tick.value) + 4) + "\" text-anchor=\"end\">" + escape(tick.text) + "</text>";
    }
    svg += "<rect class=\"plot-frame\" x=\"" + px(area.left) + "\" y=\"" + px(area.top) + "\" width=\"" +
           px(area.width) + "\" height=\"" + px(area.height) + "\"/>";
    if (!x_label.empty()) {
        svg += "<text class=\"label\" x=\"" + px(area.left + area.width / 2) + "\" y=\"" + px(bottom + 32) +
               "\" text-anchor=\"middle\">" + escape(x_label) + "</text>";
    }
    // The label's own anchor is also the centre of its rotation. A rotation without a centre would
    // swing the text around the origin of the figure.
    if (!y_label.empty()) {
        const std::string cx = px(area.left - 44);
        const std::string cy = px(area.top + area.height / 2);
        svg += "<text class=\"label\" x=\"" + cx + "\" y=\"" + cy +
               "\" text-anchor=\"middle\" transform=\"rotate(-90 " + cx + " " + cy + ")\">" + escape(y_label) +
               "</text>";
    }
    return svg + "</g>";
}

std::string legend_entry(const std::string& swatch, double x, double y, const std::string& text,
                         const std::string& mark) {
    // The swatch goes in as ready markup, while the text and the selector are escaped here.
    return "<g class=\"legend-entry\" data-mark=\"" + escape(mark) + "\">" + swatch + "<text x=\"" + px(x) +
           "\" y=\"" + px(y) + "\">" + escape(text) + "</text></g>";
}

// Two separate strokes, one per diagonal. The class and `inner` are inserted as they are, so any
// text within `inner` has to be escaped by the caller.
std::string cross_mark(const std::string& css_class, double x, double y, double half, const std::string& inner) {
    return "<path class=\"" + css_class + "\" d=\"M" + px(x - half) + " " + px(y - half) + "L" + px(x + half) + " " +
           px(y + half) + "M" + px(x - half) + " " + px(y + half) + "L" + px(x + half) + " " + px(y - half) + "\">" +
           inner + "</path>";
}

std::string legend_column(const std::vector<LegendItem>& items, const std::string& body, double x, double y) {
    std::string svg = "<g class=\"legend\">";
    for (const LegendItem& item : items) {
        // The figure's body has to be complete before its legend is built, since it is searched
        // for the marks. Only a listed item moves y on, so skipped items leave no gap.
        if (draws(body, item.mark)) {
            svg += "<g class=\"key-" + item.key + "\">" +
                   legend_entry("<rect x=\"" + px(x) + "\" y=\"" + px(y - 6) + "\" width=\"10\" height=\"10\"/>", x + 16,
                                y + 3, item.text, item.mark) +
                   "</g>";
            y += 20;
        }
    }
    return svg + "</g>";
}

bool draws(const std::string& svg, const std::string& selector) {
    // Only the part before the first space is checked; a selector without a space is used whole.
    const std::string first = selector.substr(0, selector.find(' '));
    const std::size_t dot = first.find('.');
    if (dot == std::string::npos) {
        // The space after the tag keeps "line" from matching an element such as linearGradient.
        return svg.find("<" + first + " ") != std::string::npos;
    }
    std::string classes = first.substr(dot + 1);
    // Turns "path.series.red.written" into a search for <path class="series red written. Figures
    // must therefore write class as the first attribute, with the classes in the selector's order.
    // The closing quote is left out so that further classes may follow.
    std::replace(classes.begin(), classes.end(), '.', ' ');
    const std::string tag = dot == 0 ? "" : "<" + first.substr(0, dot) + " ";
    return svg.find(tag + "class=\"" + classes) != std::string::npos;
}

std::string LabelPlacer::place(double x, double y, const std::string& text, const std::string& css_class,
                               double font_px) {
    // Counts characters rather than bytes by skipping UTF-8 continuation bytes, so that accented
    // names are not taken as wider than they are.
    std::size_t characters = 0;
    for (const char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    // Generous for the sans-serif fonts of a browser: 0.62 em per character.
    const double width = 0.62 * font_px * static_cast<double>(characters) + 2.0;
    const double height = 1.25 * font_px;
    const double gap = 6.0;
    // Right and left of the point, centred on it; above and below, just clear of those two.
    const std::pair<double, double> corners[] = {{x + gap, y - height / 2},
                                                 {x - gap - width, y - height / 2},
                                                 {x - width / 2, y - 1.5 * height},
                                                 {x - width / 2, y + height / 2}};
    // The first place that fits wins. Edges that merely touch do not count as an overlap, and
    // boxes may reach the bounds exactly. Only labels placed earlier by this object are compared,
    // so the order of calls sets the priority: labels that matter most go first.
    for (const auto& [left, top] : corners) {
        const Box box{left, top, left + width, top + height};
        const bool inside = box.left >= bounds_.left && box.top >= bounds_.top &&
                            box.right <= bounds_.left + bounds_.width && box.bottom <= bounds_.top + bounds_.height;
        const bool free = std::none_of(placed_.begin(), placed_.end(), [&box](const Box& other) {
            return box.left < other.right && other.left < box.right && box.top < other.bottom &&
                   other.top < box.bottom;
        });
        if (inside && free) {
            // Only a label that is really drawn reserves its box; one that finds no place does not
            // block later ones.
            placed_.push_back(box);
            return "<text class=\"" + css_class + "\" x=\"" + px(box.left + 1.0) + "\" y=\"" +
                   px(box.top + 0.95 * font_px) + "\">" + escape(text) + "</text>";
        }
    }
    return "";
}

std::string likelihood_colour(double fraction) {
    // Light yellow through orange to dark red: dark is likely.
    static const std::array<Rgb8, 5> stops{
        {{255, 247, 220}, {253, 208, 140}, {245, 140, 70}, {205, 60, 40}, {120, 10, 30}}};
    return ramp(stops, fraction);
}

std::string time_colour(double fraction) {
    // Pale blue-green to deep violet: early is light, late is dark.
    static const std::array<Rgb8, 4> stops{{{150, 220, 200}, {60, 160, 180}, {60, 90, 170}, {60, 20, 110}}};
    return ramp(stops, fraction);
}

std::string category_colour(std::size_t index) {
    static const std::array<const char*, 8> palette{"#4e79a7", "#f28e2b", "#59a14f", "#b07aa1",
                                                    "#76b7b2", "#edc948", "#9c755f", "#e15759"};
    // Wraps around, so index 8 has the colour of index 0.
    return palette[index % palette.size()];
}

}  // namespace host::report
