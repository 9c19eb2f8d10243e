// Building blocks of the report's SVG figures: linear scales, axes, colour ramps, escaping.
#include "svg_plot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace host::report {

namespace {

constexpr int max_ticks = 50;

struct Rgb8 {
    double r, g, b;
};

std::string hex(const Rgb8& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(std::lround(colour.r)),
                  static_cast<int>(std::lround(colour.g)), static_cast<int>(std::lround(colour.b)));
    return text;
}

// Linear interpolation between the stops of a ramp, `fraction` clamped to [0, 1].
template <std::size_t N>
std::string ramp(const std::array<Rgb8, N>& stops, double fraction) {
    const double position = std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * (N - 1);
    const std::size_t low = std::min(static_cast<std::size_t>(position), N - 2);
    const double t = position - static_cast<double>(low);
    const Rgb8& a = stops[low];
    const Rgb8& b = stops[low + 1];
    return hex({a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t});
}

}  // namespace

LinearScale::LinearScale(double from_lo, double from_hi, double to_lo, double to_hi)
    : from_lo_(from_lo), from_hi_(from_hi), to_lo_(to_lo),
      factor_(from_hi != from_lo ? (to_hi - to_lo) / (from_hi - from_lo) : 0.0) {}

// Far outside any figure: where a coordinate that is not finite or absurdly large is put, so
// that the SVG stays valid and the point shows nowhere.
constexpr double farthest_coordinate = 1e6;

std::string px(double value) {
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
    if (shown.find('.') != std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.') {
            shown.pop_back();
        }
    }
    return shown == "-0" ? "0" : shown;
}

std::string escape(const std::string& text) {
    std::string safe;
    safe.reserve(text.size());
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

std::vector<double> nice_ticks(double lo, double hi, int count) {
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi) || count < 1) {
        return {lo};
    }
    const double rough = (hi - lo) / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) {
            break;
        }
    }
    // Counted in steps, so that a step below the precision of lo cannot loop for ever.
    const double first = std::ceil(lo / step);
    const double last = std::floor(hi / step + 1e-9);
    std::vector<double> ticks;
    for (int i = 0; i <= max_ticks && first + i <= last; ++i) {
        const double tick = (first + i) * step;
        ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
    }
    return ticks.empty() ? std::vector<double>{lo} : ticks;
}

std::string axes(const PlotArea& area, const LinearScale& x, const LinearScale& y, const std::string& x_label,
                 const std::string& y_label, int tick_count) {
    const double bottom = area.top + area.height;
    std::string svg = "<g class=\"axes\">";
    for (const double tick : nice_ticks(x.from_lo(), x.from_hi(), tick_count)) {
        const std::string at = px(x(tick));
        svg += "<line class=\"grid\" x1=\"" + at + "\" y1=\"" + px(area.top) + "\" x2=\"" + at + "\" y2=\"" +
               px(bottom) + "\"/><text class=\"tick\" x=\"" + at + "\" y=\"" + px(bottom + 14) +
               "\" text-anchor=\"middle\">" + label_number(tick, 3) + "</text>";
    }
    for (const double tick : nice_ticks(y.from_lo(), y.from_hi(), std::max(2, tick_count * 2 / 3))) {
        const std::string at = px(y(tick));
        svg += "<line class=\"grid\" x1=\"" + px(area.left) + "\" y1=\"" + at + "\" x2=\"" +
               px(area.left + area.width) + "\" y2=\"" + at + "\"/><text class=\"tick\" x=\"" + px(area.left - 5) +
               "\" y=\"" + px(y(tick) + 4) + "\" text-anchor=\"end\">" + label_number(tick, 3) + "</text>";
    }
    svg += "<rect class=\"plot-frame\" x=\"" + px(area.left) + "\" y=\"" + px(area.top) + "\" width=\"" +
           px(area.width) + "\" height=\"" + px(area.height) + "\"/>";
    if (!x_label.empty()) {
        svg += "<text class=\"label\" x=\"" + px(area.left + area.width / 2) + "\" y=\"" + px(bottom + 32) +
               "\" text-anchor=\"middle\">" + escape(x_label) + "</text>";
    }
    if (!y_label.empty()) {
        const std::string cx = px(area.left - 44);
        const std::string cy = px(area.top + area.height / 2);
        svg += "<text class=\"label\" x=\"" + cx + "\" y=\"" + cy +
               "\" text-anchor=\"middle\" transform=\"rotate(-90 " + cx + " " + cy + ")\">" + escape(y_label) +
               "</text>";
    }
    return svg + "</g>";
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
    return palette[index % palette.size()];
}

}  // namespace host::report
