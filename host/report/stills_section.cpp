// The section of a run of stills, instead of the run over time: each still's error, sorted,
// and against the scene's colour temperature and light level when the lines carry them.
#include "stills_section.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report_scores.h"
#include "svg_plot.h"

namespace host::report {

namespace {

// One labelled still with an error.
struct Still {
    // The line's scene name, or "cycle 12" for a line of cycle 12 without one. It serves only as
    // hover text, so duplicates do no harm to the figures.
    std::string scene;
    double error = 0.0;
    std::optional<double> camera;  // the camera's own white's error
    std::optional<double> kelvin;  // meta "true_ct"
    std::optional<double> lux;     // meta "lux", above 0
};

// Gives no value for a null meta, a missing key, a number written as a string or a figure that is
// not finite. The type is tested before the conversion, which would throw on a string.
std::optional<double> meta_number(const nlohmann::json& meta, const char* key) {
    if (!meta.is_object()) {
        return std::nullopt;
    }
    const auto found = meta.find(key);
    if (found == meta.end() || !found->is_number() || !std::isfinite(found->get<double>())) {
        return std::nullopt;
    }
    return found->get<double>();
}

// The gate for both figures: what passes has a truth and a finite error, so the drawing code uses
// the error without testing it again. Colour temperature and light level stay empty when the cycle
// has no record.
std::vector<Still> stills_of(const std::vector<ScoredLine>& lines, const std::vector<CycleRecord>& cycles) {
    std::vector<Still> stills;
    for (const ScoredLine& line : lines) {
        if (!line.labelled || !line.error_deg || !std::isfinite(*line.error_deg)) {
            continue;
        }
        // The values are matched to the fields of Still by position, so the order here must follow
        // the struct.
        Still still{line.scene.value_or("cycle " + std::to_string(line.cycle)), *line.error_deg, line.baseline_deg,
                    std::nullopt, std::nullopt};
        if (const CycleRecord* record = record_of(cycles, line.cycle)) {
            still.kelvin = meta_number(record->meta, "true_ct");
            still.lux = meta_number(record->meta, "lux");
            // Lux is placed by its logarithm, which zero and negative values do not have. Such a
            // still loses only its light level and is still drawn in the other figures.
            if (still.lux && !(*still.lux > 0.0)) {
                still.lux.reset();
            }
        }
        stills.push_back(std::move(still));
    }
    return stills;
}

// Covers the run's and the camera's errors together, with 5% of headroom: a largest error of 4
// gives an axis to 4.2. The floor of 1 degree keeps the axis from having no height when the errors
// are zero.
double largest_error(const std::vector<Still>& stills) {
    double largest = 1.0;
    for (const Still& still : stills) {
        largest = std::max({largest, still.error, still.camera.value_or(0.0)});
    }
    return largest * 1.05;
}

// The title is escaped because it contains scene names from the input, whereas the class is
// inserted as it is and must be a plain literal.
std::string point(const char* css_class, double x, double y, const std::string& title) {
    return "<circle class=\"" + std::string(css_class) + "\" cx=\"" + px(x) + "\" cy=\"" + px(y) + "\" r=\"2.4\"><title>" +
           escape(title) + "</title></circle>";
}

// Both points of a still carry this same text, so hovering either one shows the two errors side by
// side.
std::string error_text(const Still& still) {
    std::string text = still.scene + ": " + label_number(still.error, 2) + "°";
    if (still.camera) {
        text += ", camera " + label_number(*still.camera, 2) + "°";
    }
    return text;
}

// Works from the finished drawing, so it must be called after the points are in the body. Only
// kinds of points found there get an entry, and the second moves down only if the first was
// written.
std::string legend(double x, double y, const std::string& body) {
    std::string svg = "<g class=\"legend\">";
    if (draws(body, "circle.still-error")) {
        svg += legend_entry("<circle class=\"swatch still-error\" cx=\"" + px(x + 5) + "\" cy=\"" + px(y) + "\" r=\"3\"/>",
                            x + 14, y + 4, "this run", "circle.still-error");
        y += 18;
    }
    if (draws(body, "circle.still-camera")) {
        svg += legend_entry("<circle class=\"swatch still-camera\" cx=\"" + px(x + 5) + "\" cy=\"" + px(y) + "\" r=\"3\"/>",
                            x + 14, y + 4, "camera's own", "circle.still-camera");
    }
    return svg + "</g>";
}

// Leaves the element open: the caller appends the body, the legend and the closing tag. The id and
// label are not escaped, so they must be literals that are valid in an attribute.
std::string open_svg(const char* id, double width, double height, const char* label) {
    return "<svg id=\"" + std::string(id) + "\" class=\"figure stills\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           px(width) + " " + px(height) + "\" width=\"" + px(width) + "\" height=\"" + px(height) +
           "\" role=\"img\" aria-label=\"" + label + "\">";
}

// Every still's error from the best to the worst, the camera's of the same still above it.
std::string sorted_figure(std::vector<Still> stills) {
    // Sorts this function's own copy, leaving the caller's order alone. Only the run's error
    // counts, so the camera's points follow their still and need not rise from left to right.
    std::stable_sort(stills.begin(), stills.end(), [](const Still& a, const Still& b) { return a.error < b.error; });
    const PlotArea area{64.0, 12.0, 860.0, 220.0};
    // Stills sit at 1 to n on an axis from 0 to n + 1: three stills take 1, 2 and 3 of 0 to 4,
    // with one free place at either end.
    const LinearScale x = area.x(0.0, static_cast<double>(stills.size()) + 1.0);
    const LinearScale y = area.y(0.0, largest_error(stills));
    std::string body = axes(area, x, y, "stills, from the smallest error to the largest", "angular error, degrees", 8);
    // The camera's points go in first because SVG paints later elements on top; this run's points
    // stay visible where the two overlap.
    for (std::size_t i = 0; i < stills.size(); ++i) {
        if (stills[i].camera) {
            body += point("still-camera", x(i + 1.0), y(*stills[i].camera), error_text(stills[i]));
        }
    }
    for (std::size_t i = 0; i < stills.size(); ++i) {
        body += point("still-error", x(i + 1.0), y(stills[i].error), error_text(stills[i]));
    }
    return open_svg("stills-sorted", 1060, 280, "each still's angular error, sorted") + body +
           legend(area.left + area.width + 16, area.top + 10, body) + "</svg>";
}

// Error against one value of the stills (a log scale for lux), in one panel of `area`.
std::string against_panel(const std::vector<Still>& stills, std::optional<double> Still::*value, const PlotArea& area,
                          const std::string& x_label, bool logarithmic) {
    // At least one still must carry the value, otherwise these limits stay infinite and the scale
    // is meaningless. against_figure checks this before it calls.
    double lo = INFINITY;
    double hi = -INFINITY;
    // Limits, padding and points are all in axis units, which for lux are powers of ten: 100 lux
    // lies at 2.
    const auto position = [logarithmic](double v) { return logarithmic ? std::log10(v) : v; };
    for (const Still& still : stills) {
        if (still.*value) {
            lo = std::min(lo, position(*(still.*value)));
            hi = std::max(hi, position(*(still.*value)));
        }
    }
    // The minimum gives the axis a width even when the stills share one value. From 2500 to 6500 K
    // the 4% wins with 160 K; a single temperature gets 50 K on either side.
    const double pad = std::max((hi - lo) * 0.04, logarithmic ? 0.1 : 50.0);
    const LinearScale x = area.x(lo - pad, hi + pad);
    // Taken over the whole list, including stills without this value, so that the two panels have
    // the same error scale.
    const LinearScale y = area.y(0.0, largest_error(stills));
    std::vector<AxisTick> ticks;
    if (logarithmic) {
        // Ticks fall on whole decades inside the padded range: 20 to 3000 lux spans about 1.2 to
        // 3.58, which gives ticks at 100 and 1000 lux.
        for (double decade = std::ceil(lo - pad); decade <= hi + pad; decade += 1.0) {
            ticks.push_back({decade, label_number(std::pow(10.0, decade), 3)});
        }
    } else {
        ticks = number_ticks(x, 5);
    }
    std::string svg = ticked_axes(area, x, y, ticks, number_ticks(y, 4), x_label, "angular error, degrees");
    for (const Still& still : stills) {
        if (still.*value && still.camera) {
            svg += point("still-camera", x(position(*(still.*value))), y(*still.camera), error_text(still));
        }
    }
    for (const Still& still : stills) {
        if (still.*value) {
            svg += point("still-error", x(position(*(still.*value))), y(still.error), error_text(still));
        }
    }
    return svg;
}

// An empty string when neither value is known, so the section then simply ends after the sorted
// figure.
std::string against_figure(const std::vector<Still>& stills) {
    const bool kelvin = std::any_of(stills.begin(), stills.end(), [](const Still& s) { return s.kelvin.has_value(); });
    const bool lux = std::any_of(stills.begin(), stills.end(), [](const Still& s) { return s.lux.has_value(); });
    if (!kelvin && !lux) {
        return "";
    }
    std::string body;
    double left = 64.0;
    if (kelvin) {
        body += against_panel(stills, &Still::kelvin, {left, 12.0, 380.0, 200.0}, "true colour temperature, K", false);
        // A panel is 380 wide and the next starts 470 further on, which leaves 90 for its axis
        // labels. With lux alone, its panel takes the first place.
        left += 470.0;
    }
    if (lux) {
        body += against_panel(stills, &Still::lux, {left, 12.0, 380.0, 200.0}, "light level, lux (log scale)", true);
        left += 470.0;
    }
    // Takes back the last advance to find the panel's right edge: one panel gives 534 - 470 + 380
    // + 16 = 460, two give 930. The figure's width follows from it, so it fits either case.
    const double legend_x = left - 470.0 + 380.0 + 16.0;  // right of the last panel
    return open_svg("stills-against", legend_x + 110.0, 260, "each still's angular error against its light") + body +
           legend(legend_x, 22.0, body) + "</svg>";
}

}  // namespace

PageSection stills_section(const std::vector<ScoredLine>& lines, const std::vector<CycleRecord>& cycles) {
    const std::vector<Still> stills = stills_of(lines, cycles);
    std::string html =
        "<p class=\"note\">The lines are stills, each judged on its own: their errors sorted rather than drawn "
        "over cycles";
    // Either branch finishes the sentence begun above. The additions bind more tightly than the
    // conditional, so both figures belong to the second branch and are built only when there are
    // stills.
    html += stills.empty() ? ". No still has an error to draw.</p>"
                           : "; below, against the true colour temperature and the light level where the lines' meta "
                             "gives them (<code>true_ct</code>, <code>lux</code>). Hover a point for its scene.</p>" +
                                 sorted_figure(stills) + against_figure(stills);
    return {"stills", "Error per still", html};
}

}  // namespace host::report
