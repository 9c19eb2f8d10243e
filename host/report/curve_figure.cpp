// The plane along the white-point curve: colour temperature (mired, labelled in kelvin)
// across, the distance from the curve up; light sources as their spread's ellipses,
// estimates, truths and camera whites as points, and the worst misses as lines.
#include "curve_figure.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "curve_projection.h"
#include "svg_plot.h"

namespace host::report {

namespace {

// Draws a run as an SVG in which the white-point curve is unrolled into a straight horizontal
// line. view_of first builds one View, the projection with two pixel scales wide enough for the
// points to draw; sources_svg, points_svg and names_svg then project the same points again through
// it. A new kind of mark therefore has to be added to view_of as well, or it may fall outside the
// axes. The parts are joined back to front, with the names on top, and the legend is built last
// because it takes the finished body.
const PlotArea area{64.0, 12.0, 540.0, 420.0};
constexpr double offset_unit = 1000.0;  // the vertical axis counts thousandths of the unit scale
constexpr double least_tick_gap = 60.0;  // pixels between kelvin labels

// Keeps the projection and both scales together so that all marks share one mapping. The vertical
// scale expects thousandths: an offset of 0.012 has to enter it as 12, which px_y sees to.
struct View {
    CurveProjection curve;
    LinearScale x;  // mired
    LinearScale y;  // offset * offset_unit
    double px_x(const CurvePosition& p) const { return x(p.mired); }
    double px_y(const CurvePosition& p) const { return y(p.offset * offset_unit); }
};

// A running range that starts inverted, so the first finite value sets both ends. Infinite and NaN
// values are passed over, since one of them would spoil the whole axis. Until something finite is
// added, lo stays above hi.
struct Extent {
    double lo = INFINITY;
    double hi = -INFINITY;
    void add(double value) {
        if (std::isfinite(value)) {
            lo = std::min(lo, value);
            hi = std::max(hi, value);
        }
    }
};

// Every point the figure draws, with the sources' spread.
View view_of(const RunFigures& figures) {
    CurveProjection curve(figures.curve);
    Extent mired;
    Extent offset;
    // The curve's two ends and offset 0 go in first, so both ranges are filled and the curve stays
    // in view even for a run without sources or cycles.
    mired.add(curve.lowest_mired());
    mired.add(curve.highest_mired());
    offset.add(0.0);
    for (const LightSourceMark& source : figures.sources) {
        const CurvePosition at = curve(source.at);
        // The spread is a distance in the projection's plane, so it counts directly across the
        // curve but has to be converted to mired along it. sources_svg uses the same conversion
        // for its ellipses, and the two must agree for the ellipses to fit inside the axes.
        const double along = source.spread * curve.mired_per_unit(at.mired);
        mired.add(at.mired - along);
        mired.add(at.mired + along);
        offset.add((at.offset - source.spread) * offset_unit);
        offset.add((at.offset + source.spread) * offset_unit);
    }
    for (const CycleRecord& record : figures.cycles) {
        for (const auto& p : {record.estimate, record.truth, record.camera}) {
            if (p) {
                const CurvePosition at = curve(*p);
                mired.add(at.mired);
                offset.add(at.offset * offset_unit);
            }
        }
    }
    // The margin is a share of the range with a floor. A range of 300 mired gets 12 on either
    // side; one of 100 would get 4 and is raised to 5. The floor also keeps the vertical scale
    // from having no height when every offset is 0.
    const double mired_pad = std::max((mired.hi - mired.lo) * 0.04, 5.0);
    const double offset_pad = std::max((offset.hi - offset.lo) * 0.06, 2.0);
    return {std::move(curve), area.x(mired.lo - mired_pad, mired.hi + mired_pad),
            area.y(offset.lo - offset_pad, offset.hi + offset_pad)};
}

// Kelvin labels at their mired, at least least_tick_gap pixels apart.
std::vector<AxisTick> kelvin_ticks(const LinearScale& x) {
    static const double kelvins[] = {1500, 1800, 2000, 2200, 2500, 2800, 3000, 3500, 4000, 4500,
                                     5000, 5500, 6000, 6500, 7500, 9000, 10000, 12000, 15000, 20000};
    std::vector<AxisTick> ticks;
    double last_px = -INFINITY;
    // Ascending mired: descending kelvin.
    for (auto k = std::rbegin(kelvins); k != std::rend(kelvins); ++k) {
        // Equal steps in kelvin are unequal here: 2000 to 3000 K spans 500 to 333 mired, but 5000
        // to 6000 K only 200 to 167. Hence the labels thin out towards high temperatures.
        const double mired = 1e6 / *k;
        // The gap is measured from the last label kept, not the last one tried, so a skipped
        // temperature does not push the next one away. Starting last_px at minus infinity lets the
        // first temperature inside the axis through.
        if (mired < x.from_lo() || mired > x.from_hi() || x(mired) - last_px < least_tick_gap) {
            continue;
        }
        last_px = x(mired);
        ticks.push_back({mired, label_number(*k, 0) + " K"});
    }
    return ticks;
}

// Builds the hover text from a projected position, turning mired back into kelvin: 200 mired reads
// as 5000 K. Neither what nor more is escaped here, so callers pass text that is already escaped
// or plain.
std::string point_title(const char* what, const CurvePosition& at, const std::string& more = "") {
    return "<title>" + std::string(what) + ": " + label_number(1e6 / at.mired, 0) + " K (" +
           label_number(at.mired, 1) + " mired), " + label_number(at.offset * offset_unit, 2) + " from the curve" +
           more + "</title>";
}

// Runs over the sources twice, so that every ellipse lies beneath every circle and a wide spread
// cannot cover a neighbour's centre. A source with an empty set is drawn under the class "active".
std::string sources_svg(const std::vector<LightSourceMark>& sources, const View& view) {
    std::string svg = "<g class=\"sources\">";
    for (const LightSourceMark& source : sources) {
        const CurvePosition at = view.curve(source.at);
        const double along = source.spread * view.curve.mired_per_unit(at.mired);
        const std::string set = source.set.empty() ? "active" : source.set;
        svg += "<ellipse class=\"spread " + set + "\" cx=\"" + px(view.px_x(at)) + "\" cy=\"" + px(view.px_y(at)) +
               "\" rx=\"" + px(std::abs(view.x(at.mired + along) - view.x(at.mired))) + "\" ry=\"" +
               px(std::abs(view.y(source.spread * offset_unit) - view.y(0.0))) + "\"/>";
    }
    for (const LightSourceMark& source : sources) {
        const CurvePosition at = view.curve(source.at);
        const std::string set = source.set.empty() ? "active" : source.set;
        svg += "<circle class=\"source " + set + "\" data-name=\"" + escape(source.name) + "\" cx=\"" +
               px(view.px_x(at)) + "\" cy=\"" + px(view.px_y(at)) + "\" r=\"3.5\">" +
               point_title(escape(source.name + " (" + set + ")").c_str(), at,
                           ", std " + label_number(source.spread, 4) + ", weight " + label_number(source.weight, 3)) +
               "</circle>";
    }
    return svg + "</g>";
}

// Names a record for a hover text by its scene if the metadata has one as a string, else by its
// cycle number. The leading comma lets it follow other text directly; the result is unescaped, and
// callers escape it.
std::string scene_of(const CycleRecord& record) {
    if (record.meta.is_object()) {
        const auto scene = record.meta.find("scene");
        if (scene != record.meta.end() && scene->is_string()) {
            return ", scene " + scene->get<std::string>();
        }
    }
    return ", cycle " + std::to_string(record.cycle);
}

// The records of the largest errors, worst first.
std::vector<const CycleRecord*> worst_misses(const std::vector<CycleRecord>& cycles) {
    std::vector<const CycleRecord*> missed;
    for (const CycleRecord& record : cycles) {
        // Only records with all three values pass, which is what lets the sort below and
        // points_svg dereference them unchecked. The pointers refer into cycles, so that vector
        // must outlive the result unchanged.
        if (record.truth && record.estimate && record.error_deg) {
            missed.push_back(&record);
        }
    }
    std::stable_sort(missed.begin(), missed.end(),
                     [](const CycleRecord* a, const CycleRecord* b) { return *a->error_deg > *b->error_deg; });
    // Shrinks the list to the worst few; taking the smaller size keeps resize from padding a short
    // list with null pointers.
    missed.resize(std::min(missed.size(), worst_misses_drawn));
    return missed;
}

std::string points_svg(const std::vector<CycleRecord>& cycles, const View& view) {
    std::string svg = "<g class=\"misses\">";
    for (const CycleRecord* record : worst_misses(cycles)) {
        const CurvePosition truth = view.curve(*record->truth);
        const CurvePosition estimate = view.curve(*record->estimate);
        svg += "<line class=\"miss\" x1=\"" + px(view.px_x(truth)) + "\" y1=\"" + px(view.px_y(truth)) + "\" x2=\"" +
               px(view.px_x(estimate)) + "\" y2=\"" + px(view.px_y(estimate)) + "\"><title>error " +
               label_number(*record->error_deg, 2) + "°" + escape(scene_of(*record)) + "</title></line>";
    }
    svg += "</g><g class=\"points\">";
    // Cycles often repeat the same truth or camera white, so each exact r, b pair is drawn once
    // and its hover text names the first record that had it. Estimates are drawn for every record
    // that has one.
    std::set<std::pair<double, double>> truths;
    std::set<std::pair<double, double>> cameras;
    for (const CycleRecord& record : cycles) {
        const std::string where = escape(scene_of(record));
        if (record.camera && cameras.insert({record.camera->r, record.camera->b}).second) {
            const CurvePosition at = view.curve(*record.camera);
            svg += "<rect class=\"camera\" x=\"" + px(view.px_x(at) - 2.5) + "\" y=\"" + px(view.px_y(at) - 2.5) +
                   "\" width=\"5\" height=\"5\">" + point_title("camera's own white", at, where) + "</rect>";
        }
        if (record.truth && truths.insert({record.truth->r, record.truth->b}).second) {
            const CurvePosition at = view.curve(*record.truth);
            svg += cross_mark("truth", view.px_x(at), view.px_y(at), 3.0, point_title("truth", at, where));
        }
        if (record.estimate) {
            const CurvePosition at = view.curve(*record.estimate);
            svg += "<circle class=\"estimate-point\" cx=\"" + px(view.px_x(at)) + "\" cy=\"" + px(view.px_y(at)) +
                   "\" r=\"2.2\">" + point_title("estimate", at, where) + "</circle>";
        }
    }
    return svg + "</g>";
}

std::string names_svg(const std::vector<LightSourceMark>& sources, const View& view) {
    LabelPlacer placer(area);
    std::string svg = "<g class=\"source-names\">";
    for (const LightSourceMark& source : sources) {
        const CurvePosition at = view.curve(source.at);
        svg += placer.place(view.px_x(at), view.px_y(at), source.name,
                            "source-name " + (source.set.empty() ? std::string("active") : source.set), 10.0);
    }
    return svg + "</g>";
}

// The last string of an entry gives the element and classes of the mark it explains, as the
// functions above write them. Renaming a class there means changing it here and in the page's
// style.
std::string legend(const std::string& body) {
    return legend_column({{"outdoor", "outdoor light source", "circle.source.outdoor"},
                          {"indoor", "indoor light source", "circle.source.indoor"},
                          {"active", "light source", "circle.source.active"},
                          {"estimate-point", "estimate", "circle.estimate-point"},
                          {"truth", "truth", "path.truth"},
                          {"miss", "truth to estimate (worst)", "line.miss"},
                          {"camera", "camera's own white", "rect.camera"},
                          {"curve", "white-point curve", "line.curve"}},
                         body, area.left + area.width + 16, area.top + 8);
}

}  // namespace

std::string curve_figure(const RunFigures& figures) {
    const View view = view_of(figures);
    std::vector<AxisTick> offset_ticks = number_ticks(view.y, 6);
    std::string body = ticked_axes(area, view.x, view.y, kelvin_ticks(view.x), offset_ticks,
                                   "colour temperature (mired scale)", "from the curve, 1/1000 (up: greener)");
    // Offsets are measured from the curve, so the curve itself is the straight line at height 0
    // between its end temperatures. Points projected past those ends lie beyond the line.
    body += "<line class=\"curve\" x1=\"" + px(view.x(view.curve.lowest_mired())) + "\" y1=\"" + px(view.y(0.0)) +
            "\" x2=\"" + px(view.x(view.curve.highest_mired())) + "\" y2=\"" + px(view.y(0.0)) +
            "\"><title>white-point curve</title></line>";
    body += sources_svg(figures.sources, view) + points_svg(figures.cycles, view) + names_svg(figures.sources, view);
    // The extra width on the right holds the legend, which starts 16 pixels past the plot; the
    // extra height below leaves room for the axis labels.
    const std::string width = px(area.left + area.width + 210);
    const std::string height = px(area.top + area.height + 44);
    return "<svg id=\"curve-plane\" class=\"figure curve-plane\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           width + " " + height + "\" width=\"" + width + "\" height=\"" + height +
           "\" role=\"img\" aria-label=\"the plane along the white-point curve\">" + body + legend(body) + "</svg>";
}

}  // namespace host::report
