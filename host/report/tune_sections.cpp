// The sections of a tune: held-out error per group before and after, and the fitted light
// sources' weights and spreads against colour temperature.
#include "tune_sections.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "svg_plot.h"

namespace host::report {

namespace {

// Group names longer than this are cut, with the whole name on hover.
constexpr std::size_t longest_group_name = 22;

// Median and p95 go through here for the hover text, so a value that is not finite shows as a dash
// there.
std::string figure(double value) { return std::isfinite(value) ? label_number(value, 2) : "-"; }

// Draws one row per group on a shared error axis. A first pass over the groups finds the axis
// range, because the scale must be fixed before anything is placed; a second pass writes the rows.
std::string group_bars(const TuneReport& tune) {
    // Starting from 1 degree keeps the axis usable when there are no groups or only tiny errors:
    // it then runs from 0 to 1.05.
    double largest = 1.0;
    for (const TuneGroupError& group : tune.groups) {
        for (const Summary* s : {&group.before, &group.after}) {
            if (s->count > 0 && std::isfinite(s->p95)) {
                largest = std::max(largest, s->p95);
            }
        }
    }
    // Each group takes 30 units; the other 50 hold the top margin, the tick labels and the
    // caption. Three groups give a height of 140, with the plot from y 8 to 98, tick labels at 112
    // and the caption at 134.
    const double height = 50.0 + 30.0 * static_cast<double>(tune.groups.size());
    const PlotArea area{150.0, 8.0, 640.0, height - 50.0};
    // The extra 5% keeps the longest whisker clear of the right edge.
    const LinearScale x = area.x(0.0, largest * 1.05);
    std::string svg =
        "<svg id=\"tune-errors-chart\" class=\"figure tune\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 980 " +
        px(height) + "\" width=\"980\" height=\"" + px(height) +
        "\" role=\"img\" aria-label=\"held-out error per group before and after the tune\">";
    for (const double tick : nice_ticks(x.from_lo(), x.from_hi(), 8)) {
        svg += "<line class=\"grid\" x1=\"" + px(x(tick)) + "\" y1=\"" + px(area.top) + "\" x2=\"" + px(x(tick)) +
               "\" y2=\"" + px(area.top + area.height) + "\"/><text class=\"tick\" x=\"" + px(x(tick)) + "\" y=\"" +
               px(area.top + area.height + 14) + "\" text-anchor=\"middle\">" + label_number(tick, 2) + "</text>";
    }
    // A row holds two bars of height 9 at offsets 0 and 11, so it ends 20 below its top, and the
    // step of 30 leaves a gap of 10 before the next group.
    double top = area.top + 6;
    for (const TuneGroupError& group : tune.groups) {
        svg += "<text class=\"row-name\" x=\"" + px(area.left - 8) + "\" y=\"" + px(top + 9) +
               "\" text-anchor=\"end\">" + short_name_svg(group.group, longest_group_name) + "</text>";
        // The second member serves both as the CSS class of the bar and whisker and as the word in
        // the hover text, so changing it also changes which style and legend selector match.
        const std::pair<const Summary*, const char*> bars[] = {{&group.before, "before"}, {&group.after, "after"}};
        double y = top;
        for (const auto& [summary, which] : bars) {
            if (summary->count > 0) {
                // The bar runs from zero to the median, and the whisker carries on from there to
                // p95 at half the bar's height. Widths are differences of two scaled positions,
                // since x() returns a position that includes the plot's left edge.
                svg += "<rect class=\"bar " + std::string(which) + "\" x=\"" + px(x(0)) + "\" y=\"" + px(y) +
                       "\" width=\"" + px(x(summary->median) - x(0)) + "\" height=\"9\"><title>" + escape(group.group) +
                       " " + which + ": median " + figure(summary->median) + "°, p95 " + figure(summary->p95) + "°, " +
                       std::to_string(summary->count) + " lines</title></rect><line class=\"whisker " + which +
                       "\" x1=\"" + px(x(summary->median)) + "\" y1=\"" + px(y + 4.5) + "\" x2=\"" +
                       px(x(summary->p95)) + "\" y2=\"" + px(y + 4.5) + "\"/>";
            }
            // This advances even when a summary has no lines and draws nothing, so the "after" bar
            // stays in the lower slot of its row.
            y += 11;
        }
        top += 30;
    }
    // The legend starts at x 806, just right of the plot, which ends at 150 + 640 = 790.
    svg += "<text class=\"label\" x=\"" + px(area.left + area.width / 2) + "\" y=\"" + px(height - 6) +
           "\" text-anchor=\"middle\">held-out angular error, degrees (bar: median, line: to p95)</text>"
           "<g class=\"legend\">" +
           legend_entry("<rect class=\"swatch bar before\" x=\"806\" y=\"12\" width=\"12\" height=\"9\"/>", 824, 20,
                        "before", "rect.bar.before") +
           legend_entry("<rect class=\"swatch bar after\" x=\"806\" y=\"30\" width=\"12\" height=\"9\"/>", 824, 38, "after",
                        "rect.bar.after") +
           "</g>";
    return svg + "</svg>";
}

// One panel of a value before (hollow) and after (filled) against colour temperature.
std::string source_panel(const std::vector<TunedLightSource>& sources, const PlotArea& area, const std::string& title,
                         double TunedLightSource::*before, double TunedLightSource::*after, const LinearScale& x) {
    // The inverted infinities let the first source set both ends of the range. The member pointers
    // pick which pair of fields is read, so the same code draws weights and spreads.
    double lo = INFINITY;
    double hi = -INFINITY;
    for (const TunedLightSource& source : sources) {
        lo = std::min({lo, source.*before, source.*after});
        hi = std::max({hi, source.*before, source.*after});
    }
    // Still inverted means no value was found, as with an empty list; the panel then gets a plain
    // 0 to 1 axis.
    if (!(hi >= lo)) {
        lo = 0.0;
        hi = 1.0;
    }
    // Values from 0.2 to 1.0 get a pad of 0.08. When all values are equal the range is zero, and
    // the minimum of 0.001 keeps the scale from collapsing to a single point.
    const double pad = std::max((hi - lo) * 0.1, 1e-3);
    const LinearScale y = area.y(lo - pad, hi + pad);
    std::string svg = "<text class=\"panel-title\" x=\"" + px(area.left) + "\" y=\"" + px(area.top - 6) + "\">" +
                      escape(title) + "</text>" + axes(area, x, y, "colour temperature, K", "", 8);
    // SVG paints in document order, so the connecting line goes first and the circles lie over it.
    // The class names written here are the ones source_legend looks for; rename them in both
    // places.
    for (const TunedLightSource& source : sources) {
        const std::string cx = px(x(source.kelvin));
        svg += "<line class=\"change " + source.set + "\" x1=\"" + cx + "\" y1=\"" + px(y(source.*before)) +
               "\" x2=\"" + cx + "\" y2=\"" + px(y(source.*after)) + "\"/><circle class=\"before " + source.set +
               "\" cx=\"" + cx + "\" cy=\"" + px(y(source.*before)) +
               "\" r=\"3.5\"/><circle class=\"after tuned-source " + source.set + "\" cx=\"" + cx + "\" cy=\"" +
               px(y(source.*after)) + "\" r=\"3.5\"><title>" + escape(source.name) + " (" + escape(source.set) + ", " +
               label_number(source.kelvin, 0) + " K): " + title + " " + label_number(source.*before, 4) + " to " +
               label_number(source.*after, 4) + "</title></circle>";
    }
    return svg;
}

// The legend of the source panels: one entry per kind of mark the panels draw.
std::string source_legend(const std::string& panels) {
    struct Item {
        const char* swatch_class;
        const char* text;
        const char* mark;
    };
    // Each entry pairs the classes that style its swatch with the selector that finds the same
    // mark in the panels. A chart with only indoor sources thus gets no outdoor entry.
    const Item items[] = {{"before", "before the tune", "circle.before"},
                          {"after tuned-source outdoor", "after, outdoor source", "circle.after.tuned-source.outdoor"},
                          {"after tuned-source indoor", "after, indoor source", "circle.after.tuned-source.indoor"}};
    std::string svg = "<g class=\"legend\">";
    // The position moves on only after an entry is written, so skipped ones leave no hole:
    // "before" at 30 and "indoor" at 48 put the change line at 66.
    double y = 30;
    for (const Item& item : items) {
        if (draws(panels, item.mark)) {
            svg += legend_entry("<circle class=\"swatch " + std::string(item.swatch_class) + "\" cx=\"910\" cy=\"" + px(y) +
                                    "\" r=\"3.5\"/>",
                                920, y + 4, item.text, item.mark);
            y += 18;
        }
    }
    if (draws(panels, "line.change")) {
        svg += legend_entry("<line class=\"swatch change\" x1=\"904\" y1=\"" + px(y) + "\" x2=\"916\" y2=\"" + px(y) + "\"/>",
                            920, y + 4, "change", "line.change");
    }
    return svg + "</g>";
}

// One sensor's sources: weights and spreads against colour temperature, titled with its name.
std::string source_chart(const std::string& sensor, std::vector<TunedLightSource> sources, std::size_t index) {
    // The list was taken by value, so sorting leaves the caller's order alone. The range below
    // relies on the sort, reading the lowest and highest temperature from the two ends.
    std::sort(sources.begin(), sources.end(),
              [](const TunedLightSource& a, const TunedLightSource& b) { return a.kelvin < b.kelvin; });
    double lo = sources.empty() ? 2000.0 : sources.front().kelvin;
    double hi = sources.empty() ? 8000.0 : sources.back().kelvin;
    // A single source, or several at one temperature, spans nothing. One at 5000 K is widened to
    // 4500 to 5500 K.
    if (!(hi > lo)) {
        lo -= 500;
        hi += 500;
    }
    // The panels occupy y 44 to 204 and 274 to 434; the 70 units between them hold the upper axis
    // labels and the lower title.
    const PlotArea weights{70.0, 44.0, 820.0, 160.0};
    const PlotArea spreads{70.0, 274.0, 820.0, 160.0};
    // A 3% margin keeps the outermost circles off the frame: 2300 to 7500 K becomes 2144 to 7656
    // K. The spread panel reuses this range, so a source sits at the same x in both.
    const LinearScale x = weights.x(lo - (hi - lo) * 0.03, hi + (hi - lo) * 0.03);
    const std::string name = sensor.empty() ? std::string("the tuned pipeline") : sensor;
    // The panels are built before the surrounding SVG because the legend is chosen by searching
    // their finished markup.
    const std::string panels =
        "<text class=\"sensor-title\" x=\"" + px(weights.left) + "\" y=\"16\">sensor " + escape(name) + "</text>" +
        source_panel(sources, weights, "weight", &TunedLightSource::weight_before, &TunedLightSource::weight_after,
                     x) +
        source_panel(sources, spreads, "spread (std)", &TunedLightSource::spread_before,
                     &TunedLightSource::spread_after, spreads.x(x.from_lo(), x.from_hi()));
    // The index keeps the element ids distinct when the page holds several sensors' charts.
    return "<svg id=\"tune-sources-chart-" + std::to_string(index) +
           "\" class=\"figure tune\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "
           "1040 480\" width=\"1040\" height=\"480\" role=\"img\" aria-label=\"" +
           escape(name) + ": fitted weights and spreads against colour temperature\">" + panels +
           source_legend(panels) + "</svg>";
}

// One chart per sensor, in the order the sensors first appear.
std::string source_charts(const TuneReport& tune) {
    // A linear search over a vector preserves first appearance, which a sorted set would lose.
    std::vector<std::string> sensors;
    for (const TunedLightSource& source : tune.sources) {
        if (std::find(sensors.begin(), sensors.end(), source.sensor) == sensors.end()) {
            sensors.push_back(source.sensor);
        }
    }
    if (sensors.empty()) {
        return "<p>No tuned light source is named by a colour temperature.</p>";
    }
    std::string html;
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        // Each sensor gets its own copy, as the report is const and source_chart reorders what it
        // receives. The list has at least one entry, because the sensor name came from these same
        // sources.
        std::vector<TunedLightSource> own;
        std::copy_if(tune.sources.begin(), tune.sources.end(), std::back_inserter(own),
                     [&](const TunedLightSource& source) { return source.sensor == sensors[i]; });
        html += source_chart(sensors[i], std::move(own), i);
    }
    return html;
}

}  // namespace

// The first two sections are present even for an empty report, with an empty chart and a short
// notice as their content.
std::vector<PageSection> tune_sections(const TuneReport& tune) {
    std::vector<PageSection> sections{
        {"tune-errors", "Tune: held-out error per " + tune.held_out_key,
         "<p>Each group scored by a tuning fitted without it, against the starting tuning.</p>" + group_bars(tune)},
        {"tune-sources", "Tune: fitted light sources",
         "<p>Per sensor, each light source's weight and spread before (hollow) and after the tune, at its colour "
         "temperature.</p>" +
             source_charts(tune)}};
    // The table section exists only when the optional holds a value, so it must be tested before
    // it is dereferenced.
    if (tune.lux_switch) {
        sections.push_back({"tune-switch", "Tune: lux switch", tune_switch_section(*tune.lux_switch)});
    }
    return sections;
}

}  // namespace host::report
