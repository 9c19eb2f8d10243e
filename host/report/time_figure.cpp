// The run over time: gains, red and blue balance, angular error and mode against the cycle,
// with reconfigurations, errors and overlay texts marked.
#include "time_figure.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "svg_plot.h"

namespace host::report {

namespace {

using Value = std::function<std::optional<double>(const CycleRecord&)>;

// The plots end at 70 + 960 = 1030, which leaves 150 pixels on the right for the legends of the
// panels.
constexpr double figure_width = 1180.0;
constexpr double plot_left = 70.0;
constexpr double plot_width = 960.0;
// Has to hold the tick labels below one panel and the title above the next.
constexpr double panel_gap = 46.0;
constexpr std::size_t max_marks = 400;  // markers of one kind; more are thinned evenly

// One curve of a panel. `css_class` may hold several classes separated by spaces, which legend_row
// turns into a selector. `value` returns nothing for a cycle without a figure, and the curve then
// breaks there.
struct Series {
    std::string css_class;
    std::string name;
    Value value;
};

// Curves that share one vertical scale. A fixed range is used exactly as given, without padding;
// otherwise value_range derives it from the data.
struct Panel {
    std::string title;
    double height;
    std::vector<Series> series;
    std::optional<std::pair<double, double>> fixed_range;
};

// The smallest and largest of every series' values, padded a little.
std::pair<double, double> value_range(const std::vector<CycleRecord>& cycles, const Panel& panel) {
    if (panel.fixed_range) {
        return *panel.fixed_range;
    }
    // Starting with the limits reversed lets the first finite value set both. If there is none
    // they stay reversed, which the test after the loop turns into the range 0 to 1.
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const CycleRecord& record : cycles) {
        for (const Series& series : panel.series) {
            if (const auto v = series.value(record); v && std::isfinite(*v)) {
                lo = std::min(lo, *v);
                hi = std::max(hi, *v);
            }
        }
    }
    if (!(hi >= lo)) {
        return {0.0, 1.0};
    }
    // The second term keeps the range from being empty when all values are equal: a constant 1.5
    // gets a pad of 0.03 and the range 1.47 to 1.53. Values from 1 to 2 get the larger 8 percent,
    // giving 0.92 to 2.08.
    const double pad = std::max((hi - lo) * 0.08, 0.02 * std::max(1.0, std::abs(hi)));
    return {lo - pad, hi + pad};
}

// The path of one series: per pixel column its first, smallest, largest and last value;
// a cycle without a value breaks the line.
std::string series_path(const std::vector<CycleRecord>& cycles, const Series& series, const LinearScale& x,
                        const LinearScale& y) {
    std::string d;
    bool open = false;
    // -1 means that no column is waiting to be written. Real columns cannot take that value, as
    // the plot starts at pixel 70.
    long column = -1;
    double lo = 0, hi = 0, last = 0;
    // Writes the waiting column as a stroke from its lowest to its highest value, then to its
    // last, from which the line goes on to the next column. Values 2, 5, 3 in one column draw 2,
    // 5, 3; ten or a thousand values still cost three points, and no peak is lost.
    const auto flush = [&]() {
        if (column >= 0) {
            const std::string at = px(static_cast<double>(column) + 0.5);
            d += "L" + at + " " + px(y(lo)) + "L" + at + " " + px(y(hi)) + "L" + at + " " + px(y(last));
        }
    };
    for (const CycleRecord& record : cycles) {
        const auto v = series.value(record);
        if (!v || !std::isfinite(*v)) {
            // The waiting column is written before the state is cleared, or the end of the run
            // would be missing. Column -1 then stops a second gap from writing it again, and the
            // next value starts a new subpath.
            flush();
            column = -1;
            open = false;
            continue;
        }
        // Records have to come in ascending cycle order, because a column is finished as soon as a
        // different one appears.
        const long here = static_cast<long>(std::floor(x(static_cast<double>(record.cycle))));
        if (!open) {
            d += "M" + px(here + 0.5) + " " + px(y(*v));
            open = true;
            column = here;
            lo = hi = last = *v;
            continue;
        }
        if (here != column) {
            // The old column goes out before lo and hi are restarted with the new value; `last`
            // still holds the old column's final value at this point.
            flush();
            column = here;
            lo = hi = *v;
        }
        lo = std::min(lo, *v);
        hi = std::max(hi, *v);
        last = *v;
    }
    // The final column has no successor to trigger its writing. With no values at all this adds
    // nothing, and the path stays empty.
    flush();
    return "<path class=\"series " + series.css_class + "\" d=\"" + d + "\"><title>" + escape(series.name) +
           "</title></path>";
}

std::string legend_row(const Panel& panel, double top) {
    std::string svg;
    double x = plot_left + plot_width + 14;
    double y = top + 10;
    // Every series is listed without asking draws, since series_path writes a path element even
    // for a series that has no values.
    for (const Series& series : panel.series) {
        std::string mark = "path.series." + series.css_class;
        // A space in a CSS selector would mean a descendant, so "red written" becomes
        // path.series.red.written, matching the classes that series_path writes.
        std::replace(mark.begin(), mark.end(), ' ', '.');
        svg += legend_entry("<line class=\"series " + series.css_class + "\" x1=\"" + px(x) + "\" y1=\"" + px(y) +
                                "\" x2=\"" + px(x + 18) + "\" y2=\"" + px(y) + "\"/>",
                            x + 24, y + 4, series.name, mark);
        y += 16;
    }
    return svg;
}

// Even thinning of a list of cycles to at most max_marks.
std::vector<const CycleRecord*> thinned(std::vector<const CycleRecord*> marks) {
    if (marks.size() <= max_marks) {
        return marks;
    }
    std::vector<const CycleRecord*> kept;
    for (std::size_t i = 0; i < max_marks; ++i) {
        // Multiplying before dividing spreads the picks over the whole list: with 1000 marks the
        // indices are 0, 2, 5, 7 and so on up to 997. As there are more marks than picks, no index
        // repeats.
        kept.push_back(marks[i * marks.size() / max_marks]);
    }
    return kept;
}

std::string join(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += (joined.empty() ? "" : "\n") + text;
    }
    return joined;
}

std::string event_marks(const std::vector<CycleRecord>& cycles, const LinearScale& x, double top, double bottom) {
    // The pointers refer into `cycles`, which must stay unchanged while they are in use. One
    // record may be in several lists, and each list is thinned on its own, so a frequent kind of
    // event does not crowd out a rare one.
    std::vector<const CycleRecord*> reconfigured, failed, overlaid;
    for (const CycleRecord& record : cycles) {
        if (record.reconfigured) {
            reconfigured.push_back(&record);
        }
        if (!record.errors.empty()) {
            failed.push_back(&record);
        }
        if (!record.status_texts.empty()) {
            overlaid.push_back(&record);
        }
    }
    std::string svg = "<g class=\"events\">";
    for (const CycleRecord* record : thinned(reconfigured)) {
        const std::string at = px(x(static_cast<double>(record->cycle)));
        svg += "<line class=\"reconfigure-mark\" x1=\"" + at + "\" y1=\"" + px(top) + "\" x2=\"" + at + "\" y2=\"" +
               px(bottom) + "\"><title>cycle " + std::to_string(record->cycle) + ": blocks reconfigured</title></line>";
    }
    for (const CycleRecord* record : thinned(failed)) {
        const double at = x(static_cast<double>(record->cycle));
        // A triangle pointing down: from the tip just inside the top edge it goes 5 left and 9 up,
        // 10 across, and closes. It thus sits mostly above the first panel, clear of the curves.
        svg += "<path class=\"error-mark\" d=\"M" + px(at) + " " + px(top + 1) + "l-5 -9h10z\"><title>cycle " +
               std::to_string(record->cycle) + ": " + escape(join(record->errors)) + "</title></path>";
    }
    // Short strokes from 2 to 9 pixels below the last panel, above the tick labels, whose baseline
    // is 14 pixels below it.
    for (const CycleRecord* record : thinned(overlaid)) {
        const std::string at = px(x(static_cast<double>(record->cycle)));
        svg += "<line class=\"overlay-mark\" x1=\"" + at + "\" y1=\"" + px(bottom + 2) + "\" x2=\"" + at + "\" y2=\"" +
               px(bottom + 9) + "\"><title>cycle " + std::to_string(record->cycle) + ": " +
               escape(join(record->status_texts)) + "</title></line>";
    }
    return svg + "</g>";
}

// The mode in force as a band of coloured runs, with its legend.
std::string mode_band(const std::vector<CycleRecord>& cycles, const LinearScale& x, double top, double height) {
    // Numbers the modes by first appearance, which fixes their colours. The legend walks the map
    // and is therefore in alphabetical order instead.
    std::map<std::string, std::size_t> colour_of;
    std::string svg = "<g class=\"mode-band\"><text class=\"panel-title\" x=\"" + px(plot_left) + "\" y=\"" +
                      px(top - 6) + "\">mode</text>";
    for (std::size_t start = 0; start < cycles.size();) {
        // Extends the run while the next record has the same mode, so a long steady stretch costs
        // one rectangle. `end` is inclusive, and start moves to end + 1, so each round makes
        // progress.
        std::size_t end = start;
        while (end + 1 < cycles.size() && cycles[end + 1].mode == cycles[start].mode) {
            ++end;
        }
        const std::string& mode = cycles[start].mode;
        // emplace leaves an existing entry alone, so a mode that returns gets its old number: A,
        // B, A yields 0, 1, 0. An unknown mode also takes a number, though it is painted grey.
        const std::size_t colour = colour_of.emplace(mode, colour_of.size()).first->second;
        // Half a cycle on either side makes neighbouring runs meet: cycles 10-14 and 15-20 share
        // the edge at 14.5.
        const double from = x(static_cast<double>(cycles[start].cycle) - 0.5);
        const double to = x(static_cast<double>(cycles[end].cycle) + 0.5);
        svg += "<rect class=\"mode mode-" + std::to_string(colour) + "\" x=\"" + px(from) + "\" y=\"" + px(top) + "\" width=\"" +
               px(std::max(to - from, 0.5)) + "\" height=\"" + px(height) + "\" fill=\"" +
               (mode.empty() ? std::string("#dddddd") : category_colour(colour)) + "\"><title>cycles " +
               std::to_string(cycles[start].cycle) + "-" + std::to_string(cycles[end].cycle) + ": " +
               escape(mode.empty() ? "mode unknown" : mode) + "</title></rect>";
        start = end + 1;
    }
    double legend_x = plot_left;
    svg += "<g class=\"legend\">";
    for (const auto& [mode, colour] : colour_of) {
        svg += legend_entry("<rect x=\"" + px(legend_x) + "\" y=\"" + px(top + height + 8) +
                                "\" width=\"10\" height=\"10\" fill=\"" +
                                (mode.empty() ? std::string("#dddddd") : category_colour(colour)) + "\"/>",
                            legend_x + 14, top + height + 17, mode.empty() ? "unknown" : mode,
                            "rect.mode.mode-" + std::to_string(colour));
        // Estimates the entry's width at 7 pixels per byte of the name. The minimum of 7 bytes
        // makes room for "unknown", shown for an empty mode.
        legend_x += 24 + 7.0 * static_cast<double>(std::max<std::size_t>(mode.size(), 7));
    }
    return svg + "</g></g>";
}

std::optional<double> gain(const CycleRecord& record, std::size_t channel) {
    // A record without gains gives no value, which breaks the three gain curves at that cycle.
    return record.gains ? std::optional<double>((*record.gains)[channel]) : std::nullopt;
}

std::vector<Panel> panels() {
    // The order here is the order from top to bottom. A second class tells written from asked
    // values, so the two can be styled apart while sharing a colour class.
    return {{"gains",
             150,
             {{"red", "gain r", [](const CycleRecord& c) { return gain(c, 0); }},
              {"green", "gain g", [](const CycleRecord& c) { return gain(c, 1); }},
              {"blue", "gain b", [](const CycleRecord& c) { return gain(c, 2); }}},
             std::nullopt},
            {"red and blue balance",
             90,
             {{"red written", "red, written", [](const CycleRecord& c) { return c.red_balance; }},
              {"blue written", "blue, written", [](const CycleRecord& c) { return c.blue_balance; }},
              {"red asked", "red, asked", [](const CycleRecord& c) { return c.red_balance_asked; }},
              {"blue asked", "blue, asked", [](const CycleRecord& c) { return c.blue_balance_asked; }}},
             std::nullopt},
            {"angular error (degrees)",
             120,
             {{"error", "error of the gains", [](const CycleRecord& c) { return c.error_deg; }}},
             std::nullopt}};
}

}  // namespace

std::string time_figure(const std::vector<CycleRecord>& cycles) {
    const double first = cycles.empty() ? 0.0 : static_cast<double>(cycles.front().cycle);
    // Keeps the range at least one cycle long, so the scale is never flat: a run of only cycle 5
    // spans 5 to 6. An empty run still gets its axes, from 0 to 1.
    const double last = cycles.empty() ? 1.0 : std::max(first + 1, static_cast<double>(cycles.back().cycle));
    constexpr double band_height = 16.0;
    const std::vector<Panel> stacked = panels();
    // The height is needed in the opening tag, before any panel is drawn, so it is summed
    // beforehand: 24 + 196 + 136 + 166 = 522, and 602 with the band and the space below. The
    // starting 24 and the steps must match those of `top` further down.
    double height = 24.0;
    for (const Panel& panel : stacked) {
        height += panel.height + panel_gap;
    }
    const double total = height + band_height + 64;
    std::string svg = "<svg id=\"time\" class=\"figure time\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      px(figure_width) + " " + px(total) + "\" width=\"" + px(figure_width) + "\" height=\"" +
                      px(total) + "\" role=\"img\" aria-label=\"the run over cycles\">";
    double top = 24.0;
    // Declared outside the loop because the mode band and the event marks need it afterwards. Each
    // panel sets it to the same mapping, as all share their left edge and width.
    LinearScale x(first, last, plot_left, plot_left + plot_width);
    for (const Panel& panel : stacked) {
        const PlotArea area{plot_left, top, plot_width, panel.height};
        const auto [lo, hi] = value_range(cycles, panel);
        const LinearScale y = area.y(lo, hi);
        x = area.x(first, last);
        svg += "<g class=\"panel\"><text class=\"panel-title\" x=\"" + px(plot_left) + "\" y=\"" + px(top - 6) + "\">" +
               escape(panel.title) + "</text>" + axes(area, x, y, "", "", 10);
        // Drawn after the axes, so that the curves lie over the grid.
        for (const Series& series : panel.series) {
            svg += series_path(cycles, series, x, y);
        }
        svg += "<g class=\"legend\">" + legend_row(panel, top) + "</g></g>";
        top += panel.height + panel_gap;
    }
    svg += mode_band(cycles, x, top, band_height);
    // Comes after the panels so that the marks lie on top and their hover texts can be reached.
    // They span from the top of the first panel to the bottom of the last, which is one gap above
    // `top`: 522 - 46 = 476.
    svg += event_marks(cycles, x, 24.0, top - panel_gap);
    svg += "<text class=\"label\" x=\"" + px(plot_left + plot_width / 2) + "\" y=\"" + px(top + band_height + 44) +
           "\" text-anchor=\"middle\">cycle</text>";
    return svg + "</svg>";
}

}  // namespace host::report
