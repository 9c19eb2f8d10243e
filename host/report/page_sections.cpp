// The sections of the page that show the run itself: the chromaticity plane with the chosen
// frames, the run over time, and the lines under the title.
#include "page_sections.h"

#include "curve_figure.h"
#include "plane_figure.h"
#include "svg_plot.h"
#include "time_figure.h"

namespace host::report {

const LikelihoodMap* map_named(const std::vector<LikelihoodMap>& maps, const std::string& names) {
    for (const LikelihoodMap& map : maps) {
        if (map.names == names) {
            return &map;
        }
    }
    return maps.empty() ? nullptr : &maps.front();
}

PageSection plane_section(const RunFigures& figures) {
    const PlaneRange range = plane_range(figures);
    const PlaneRange frame_range = frames_range(range, figures.frames);
    std::string html =
        "<p class=\"note\">The AWB's own r, b "
        "coordinates (1/512 scale, grey at 170.7). Heat map: light-source likelihood";
    html += figures.maps.empty() ? " (not known: no debug data and no pipeline given)"
                                 : " of \"" + escape(figures.maps.front().names) + "\"";
    html += "; rings: each light source's spread. Trail: the estimate over the cycles, light to dark.";
    const bool along_curve = figures.curve.size() >= 2;
    if (along_curve) {
        html +=
            " Along the white-point curve (shown first): colour temperature across on a mired scale, the distance "
            "from the curve up; ellipses: each source's spread; lines: the worst scenes' truth to estimate.";
    }
    html += "</p><div class=\"plane-row\"><div>";
    if (along_curve) {
        html += "<div class=\"picker\" data-views=\"figure.plane-view\"><button type=\"button\">along the curve"
                "</button><button type=\"button\">r, b plane</button></div><figure class=\"plane-view\">" +
                curve_figure(figures) + "</figure><figure class=\"plane-view\">" + plane_figure(figures, range) +
                "</figure>";
    } else {
        html += plane_figure(figures, range);
    }
    html += "</div><div><h3>Chosen frames</h3><div class=\"picker\" data-views=\"figure.frame-view\">";
    for (const FrameView& frame : figures.frames) {
        html += "<button type=\"button\">cycle " + std::to_string(frame.cycle) + "</button>";
    }
    html += "</div>";
    if (figures.frames.empty()) {
        html += "<p>No frame to draw.</p>";
    }
    for (const FrameView& frame : figures.frames) {
        html += "<figure class=\"frame-view\" data-cycle=\"" + std::to_string(frame.cycle) + "\"><figcaption>" +
                escape(frame.title) + (frame.blocks.empty() ? " (its blocks are not known)" : "") + "</figcaption>" +
                frame_figure(frame, map_named(figures.maps, frame.map_names), frame_range) + "</figure>";
    }
    return {"plane", "Chromaticity plane", html + "</div></div>"};
}

PageSection time_section(const RunFigures& figures) {
    return {"time", "Over time",
            "<p class=\"note\">Gains, balance and error per cycle; the mode "
           "as a band below. Dashed violet lines: reconfigurations; red triangles: errors; grey ticks under the "
           "error panel: status texts (hover for the text).</p>" +
                time_figure(figures.cycles)};
}

std::string about(const ReportOptions& options, const RunFigures& figures) {
    std::string html = "<p class=\"note\">" + std::to_string(figures.cycles.size()) + " cycles of block \"" +
                       escape(figures.awb_block) + "\" from " + escape(options.output_lines);
    for (const auto& [what, path] : {std::pair<const char*, std::string>{"pipeline", options.pipeline.string()},
                                     {"frames", options.frames},
                                     {"curve", options.curve}}) {
        if (!path.empty()) {
            html += "; " + std::string(what) + " " + escape(path);
        }
    }
    return html + ".</p>";
}

}  // namespace host::report
