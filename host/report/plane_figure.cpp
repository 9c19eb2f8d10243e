// The chromaticity plane: likelihood map, light sources, white-point curve, the estimate's
// trail, truths; and one chosen frame's blocks on the same axes.
#include "plane_figure.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace host::report {

namespace {

constexpr double plane_size = 540.0;
constexpr double spread_contour_steps = 36;
constexpr double faint_cell = 0.01;  // cells below this share of the map's peak are not drawn

struct Bounds {
    double r_lo = INFINITY, r_hi = -INFINITY, b_lo = INFINITY, b_hi = -INFINITY;
    void add(const Point& p, double margin = 0.0) {
        if (std::isfinite(p.r) && std::isfinite(p.b)) {
            r_lo = std::min(r_lo, p.r - margin);
            r_hi = std::max(r_hi, p.r + margin);
            b_lo = std::min(b_lo, p.b - margin);
            b_hi = std::max(b_hi, p.b + margin);
        }
    }
    bool empty() const { return !(r_hi >= r_lo); }
};

PlaneRange square_range(const Bounds& bounds);

struct Plane {
    LinearScale x;
    LinearScale y;
    std::string at(const Point& p) const { return "cx=\"" + px(x(p.r)) + "\" cy=\"" + px(y(p.b)) + "\""; }
};

Plane plane_scales(const PlaneRange& range) {
    const PlotArea area = plane_area();
    return {area.x(range.r_lo, range.r_hi), area.y(range.b_lo, range.b_hi)};
}

std::string open_svg(const std::string& id, const std::string& css_class, const std::string& label) {
    const PlotArea area = plane_area();
    const std::string width = px(area.left + area.width + 170);
    const std::string height = px(area.top + area.height + 44);
    return "<svg id=\"" + id + "\" class=\"" + css_class + "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           width + " " + height + "\" width=\"" + width + "\" height=\"" + height + "\" role=\"img\" aria-label=\"" +
           escape(label) + "\">";
}

std::string plane_axes(const Plane& plane) {
    return axes(plane_area(), plane.x, plane.y, "r = 512 R/(R+G+B)", "b = 512 B/(R+G+B)");
}

std::string heat_map(const LikelihoodMap& map, const Plane& plane, const std::string& opacity) {
    if (!map.drawable()) {
        return "";
    }
    const float peak = *std::max_element(map.cells.begin(), map.cells.end());
    if (!(peak > 0.0f)) {
        return "";
    }
    const double cell_w = std::abs(plane.x(map.column_r(1)) - plane.x(map.column_r(0)));
    const double cell_h = std::abs(plane.y(map.row_b(1)) - plane.y(map.row_b(0)));
    std::string svg = "<g class=\"heat-map\" opacity=\"" + opacity + "\" shape-rendering=\"crispEdges\">";
    for (std::size_t y = 0; y < map.shape_b; ++y) {
        for (std::size_t x = 0; x < map.shape_r; ++x) {
            const double share = map.cells[y * map.shape_r + x] / peak;
            if (share < faint_cell) {
                continue;
            }
            svg += "<rect x=\"" + px(plane.x(map.column_r(x)) - cell_w / 2) + "\" y=\"" +
                   px(plane.y(map.row_b(y)) - cell_h / 2) + "\" width=\"" + px(cell_w + 0.3) + "\" height=\"" +
                   px(cell_h + 0.3) + "\" fill=\"" + likelihood_colour(share) + "\"/>";
        }
    }
    return svg + "</g>";
}

// The 1-sigma contour of a source's likelihood. The AWB measures distance in the plane
// u = r - b, v = 2 (r + b) - 1/3, so a circle there is this ellipse on the r, b axes.
std::string spread_contour(const LightSourceMark& source, const Plane& plane) {
    std::string points;
    const double radius = 512.0 * source.spread;
    for (int i = 0; i < spread_contour_steps; ++i) {
        const double angle = 2.0 * M_PI * i / spread_contour_steps;
        const double du = radius * std::cos(angle);
        const double dv = radius * std::sin(angle);
        points +=
            px(plane.x(source.at.r + (du + dv / 2) / 2)) + "," + px(plane.y(source.at.b + (dv / 2 - du) / 2)) + " ";
    }
    return "<polygon class=\"spread " + source.set + "\" points=\"" + points + "\"/>";
}

// The sources' markers with their spread; their names come last (source_names), above all else.
std::string source_marks(const std::vector<LightSourceMark>& sources, const Plane& plane) {
    std::string svg = "<g class=\"sources\">";
    for (const LightSourceMark& source : sources) {
        svg += spread_contour(source, plane);
    }
    for (const LightSourceMark& source : sources) {
        const std::string set = source.set.empty() ? "active" : source.set;
        svg += "<circle class=\"source " + set + "\" data-name=\"" + escape(source.name) + "\" " + plane.at(source.at) +
               " r=\"4\"><title>" + escape(source.name) + " (" + set + "): r " + label_number(source.at.r, 2) + ", b " +
               label_number(source.at.b, 2) + ", std " + label_number(source.spread, 4) + ", weight " +
               label_number(source.weight, 3) + "</title></circle>";
    }
    return svg + "</g>";
}

// The names of the sources where they fit; the others keep theirs in their marker's hover text.
std::string source_names(const std::vector<LightSourceMark>& sources, const Plane& plane) {
    LabelPlacer placer(plane_area());
    std::string svg = "<g class=\"source-names\">";
    for (const LightSourceMark& source : sources) {
        svg += placer.place(plane.x(source.at.r), plane.y(source.at.b), source.name,
                            "source-name " + (source.set.empty() ? std::string("active") : source.set), 10.0);
    }
    return svg + "</g>";
}

std::string curve_line(const std::vector<CurveKnot>& curve, const Plane& plane,
                       const std::string& css_class = "curve", const std::string& title = "white-point curve") {
    if (curve.size() < 2) {
        return "";
    }
    std::string points;
    for (const CurveKnot& knot : curve) {
        points += px(plane.x(knot.at.r)) + "," + px(plane.y(knot.at.b)) + " ";
    }
    return "<polyline class=\"" + css_class + "\" points=\"" + points + "\"><title>" + escape(title) +
           "</title></polyline>";
}

// The measured part of the curve as one line and each extrapolated end as another, which
// reaches to the measured part's end so that the two join.
std::string calibration_curve(const CalibrationPlane& calibration, const Plane& plane) {
    const std::vector<CurveKnot>& curve = calibration.curve;
    const std::vector<bool>& extrapolated = calibration.curve_extrapolated;
    std::string svg;
    for (std::size_t start = 0; start < curve.size();) {
        std::size_t end = start;
        while (end + 1 < curve.size() && extrapolated[end + 1] == extrapolated[start]) {
            ++end;
        }
        std::size_t from = start;
        std::size_t to = end;
        if (extrapolated[start]) {
            from -= from > 0 ? 1 : 0;
            to += to + 1 < curve.size() ? 1 : 0;
        }
        const std::vector<CurveKnot> run(curve.begin() + std::ptrdiff_t(from), curve.begin() + std::ptrdiff_t(to) + 1);
        svg += extrapolated[start] ? curve_line(run, plane, "curve extrapolated", "extrapolated curve")
                                   : curve_line(run, plane, "curve", "fitted white-point curve");
        start = end + 1;
    }
    return svg;
}

std::vector<const CycleRecord*> trail_cycles(const std::vector<CycleRecord>& cycles) {
    std::vector<const CycleRecord*> with_estimate;
    for (const CycleRecord& record : cycles) {
        if (record.estimate) {
            with_estimate.push_back(&record);
        }
    }
    if (with_estimate.size() <= max_trail_points) {
        return with_estimate;
    }
    std::vector<const CycleRecord*> drawn;
    for (std::size_t i = 0; i < max_trail_points; ++i) {
        drawn.push_back(with_estimate[i * (with_estimate.size() - 1) / (max_trail_points - 1)]);
    }
    return drawn;
}

std::string trail(const std::vector<CycleRecord>& cycles, const Plane& plane) {
    const auto drawn = trail_cycles(cycles);
    std::string line;
    std::string points;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const Point& p = *drawn[i]->estimate;
        line += px(plane.x(p.r)) + "," + px(plane.y(p.b)) + " ";
        const double when = drawn.size() > 1 ? static_cast<double>(i) / (drawn.size() - 1) : 1.0;
        points += "<circle class=\"trail-point\" " + plane.at(p) + " r=\"2.2\" fill=\"" + time_colour(when) +
                  "\"><title>cycle " + std::to_string(drawn[i]->cycle) + ": r " + label_number(p.r, 2) + ", b " +
                  label_number(p.b, 2) + "</title></circle>";
    }
    return "<g class=\"trail\" data-drawn-cycles=\"" + std::to_string(drawn.size()) +
           "\"><polyline class=\"trail-line\" points=\"" + line + "\"/>" + points + "</g>";
}

std::string cross(const std::string& css_class, const Point& p, const Plane& plane, const std::string& title) {
    return cross_mark(css_class, plane.x(p.r), plane.y(p.b), 4.0, "<title>" + escape(title) + "</title>");
}

std::string square(const std::string& css_class, const Point& p, const Plane& plane, const std::string& title) {
    return "<rect class=\"" + css_class + "\" x=\"" + px(plane.x(p.r) - 3.5) + "\" y=\"" + px(plane.y(p.b) - 3.5) +
           "\" width=\"7\" height=\"7\"><title>" + escape(title) + "</title></rect>";
}

std::string point_text(const Point& p) { return "r " + label_number(p.r, 2) + ", b " + label_number(p.b, 2); }

// Every distinct truth and camera white, once each.
std::string labels(const std::vector<CycleRecord>& cycles, const Plane& plane) {
    std::set<std::pair<double, double>> truths;
    std::set<std::pair<double, double>> cameras;
    std::string svg = "<g class=\"labels\">";
    for (const CycleRecord& record : cycles) {
        if (record.truth && truths.insert({record.truth->r, record.truth->b}).second) {
            svg += cross("truth", *record.truth, plane, "truth " + point_text(*record.truth));
        }
        if (record.camera && cameras.insert({record.camera->r, record.camera->b}).second) {
            svg += square("camera", *record.camera, plane, "camera's own white " + point_text(*record.camera));
        }
    }
    return svg + "</g>";
}

// The legend right of the plot, of the items whose marks `body` draws.
std::string legend(const std::vector<LegendItem>& items, const std::string& body) {
    const PlotArea area = plane_area();
    return legend_column(items, body, area.left + area.width + 16, area.top + 8);
}

}  // namespace

PlotArea plane_area() { return {64.0, 12.0, plane_size, plane_size}; }

PlaneRange plane_range(const RunFigures& figures) {
    Bounds bounds;
    if (!figures.maps.empty() && figures.maps.front().drawable()) {
        const LikelihoodMap& map = figures.maps.front();
        bounds.add({map.column_r(0), map.row_b(0)});
        bounds.add({map.column_r(map.shape_r - 1), map.row_b(map.shape_b - 1)});
    }
    for (const LightSourceMark& source : figures.sources) {
        bounds.add(source.at, 512.0 * source.spread);
    }
    for (const CycleRecord& record : figures.cycles) {
        for (const auto& p : {record.estimate, record.truth, record.camera}) {
            if (p) {
                bounds.add(*p);
            }
        }
    }
    for (const CurveKnot& knot : figures.curve) {
        bounds.add(knot.at);
    }
    if (bounds.empty()) {
        bounds.add({512.0 / 3, 512.0 / 3}, 64.0);
    }
    return square_range(bounds);
}

PlaneRange frames_range(const PlaneRange& plane, const std::vector<FrameView>& frames) {
    Bounds bounds;
    bounds.add({plane.r_lo, plane.b_lo});
    bounds.add({plane.r_hi, plane.b_hi});
    for (const FrameView& frame : frames) {
        for (const BlockDot& block : frame.blocks) {
            bounds.add(block.at);
        }
    }
    return square_range(bounds);
}

namespace {

PlaneRange square_range(const Bounds& bounds) {
    const double span = std::max({bounds.r_hi - bounds.r_lo, bounds.b_hi - bounds.b_lo, 8.0}) * 1.06;
    const auto centred = [span](double lo, double hi) {
        const double start = std::clamp((lo + hi - span) / 2, 0.0, std::max(0.0, 512.0 - span));
        return std::pair{start, start + span};
    };
    const auto [r_lo, r_hi] = centred(bounds.r_lo, bounds.r_hi);
    const auto [b_lo, b_hi] = centred(bounds.b_lo, bounds.b_hi);
    return {r_lo, r_hi, b_lo, b_hi};
}

}  // namespace

std::string plane_figure(const RunFigures& figures, const PlaneRange& range) {
    const Plane plane = plane_scales(range);
    std::string body = plane_axes(plane);
    if (!figures.maps.empty()) {
        body += heat_map(figures.maps.front(), plane, "0.9");
    }
    body += curve_line(figures.curve, plane) + source_marks(figures.sources, plane) + trail(figures.cycles, plane) +
            labels(figures.cycles, plane) + source_names(figures.sources, plane);
    return open_svg("plane", "figure plane", "chromaticity plane") + body +
           legend({{"heat", "likelihood map", ".heat-map rect"},
                   {"outdoor", "outdoor light source", "circle.source.outdoor"},
                   {"indoor", "indoor light source", "circle.source.indoor"},
                   {"active", "light source", "circle.source.active"},
                   {"trail", "estimate, early to late", "circle.trail-point"},
                   {"truth", "truth", "path.truth"},
                   {"camera", "camera's own white", "rect.camera"},
                   {"curve", "white-point curve", "polyline.curve"}},
                  body) +
           "</svg>";
}

std::string calibration_figure(const CalibrationPlane& calibration) {
    Bounds bounds;
    for (const CalibrationPlane::Shot& shot : calibration.shots) {
        bounds.add(shot.at);
    }
    for (const CurveKnot& knot : calibration.curve) {
        bounds.add(knot.at);
    }
    for (const LightSourceMark& source : calibration.sources) {
        bounds.add(source.at, 512.0 * source.spread);
    }
    if (bounds.empty()) {
        bounds.add({512.0 / 3, 512.0 / 3}, 64.0);
    }
    const Plane plane = plane_scales(square_range(bounds));
    std::string body = plane_axes(plane) + calibration_curve(calibration, plane) +
                       source_marks(calibration.sources, plane) + "<g class=\"shots\">";
    for (const CalibrationPlane::Shot& shot : calibration.shots) {
        body += cross(shot.outlier ? "shot outlier" : "shot", shot.at, plane, shot.title);
    }
    body += "</g>" + source_names(calibration.sources, plane);
    return open_svg("calibration-plane", "figure plane", "grey-card shots and the fitted curve") + body +
           legend({{"shot", "grey-card shot", "path.shot"},
                   {"outlier", "outlier, left out of the fit", "path.shot.outlier"},
                   {"curve", "fitted white-point curve", "polyline.curve"},
                   {"extrapolated", "extrapolated (--extend)", "polyline.curve.extrapolated"},
                   {"outdoor", "outdoor light source", "circle.source.outdoor"},
                   {"indoor", "indoor light source", "circle.source.indoor"}},
                  body) +
           "</svg>";
}

std::string frame_figure(const FrameView& frame, const LikelihoodMap* map, const PlaneRange& range) {
    const Plane plane = plane_scales(range);
    std::string svg = open_svg("frame-" + std::to_string(frame.cycle), "frame", frame.title) + plane_axes(plane);
    if (map != nullptr) {
        svg += heat_map(*map, plane, "0.35");
    }
    double most_pixels = 0.0;
    double most_likely = 0.0;
    for (const BlockDot& block : frame.blocks) {
        most_pixels = std::max(most_pixels, block.count);
        most_likely = std::max(most_likely, block.likelihood.value_or(0.0));
    }
    svg += "<g class=\"blocks\">";
    for (const BlockDot& block : frame.blocks) {
        const double radius = most_pixels > 0 ? 1.0 + 3.5 * std::sqrt(block.count / most_pixels) : 2.0;
        const std::string fill =
            block.likelihood && most_likely > 0 ? likelihood_colour(*block.likelihood / most_likely) : "#bbbbbb";
        svg += "<circle class=\"block\" " + plane.at(block.at) + " r=\"" + px(radius) + "\" fill=\"" + fill + "\"/>";
    }
    svg += "</g>";
    if (frame.grey_world) {
        svg += "<circle class=\"grey-world\" " + plane.at(*frame.grey_world) + " r=\"6\"><title>grey world " +
               point_text(*frame.grey_world) + "</title></circle>";
    }
    if (frame.estimate) {
        svg += "<circle class=\"estimate\" " + plane.at(*frame.estimate) + " r=\"5\"><title>estimate " +
               point_text(*frame.estimate) + "</title></circle>";
    }
    if (frame.truth) {
        svg += cross("truth", *frame.truth, plane, "truth " + point_text(*frame.truth));
    }
    return svg + legend({{"block-likely", "block, likely (size: pixels)", "circle.block"},
                         {"block-unlikely", "block, unlikely", "circle.block"},
                         {"grey-world", "grey world", "circle.grey-world"},
                         {"estimate", "estimate", "circle.estimate"},
                         {"truth", "truth", "path.truth"}},
                        svg) +
           "</svg>";
}

}  // namespace host::report
