// The scenes: a table sortable by error with a thumbnail of each scene's blocks, and the
// histogram and cumulative curve of the error over all labelled lines.
#include "scenes_section.h"

#include <algorithm>
#include <cmath>

#include "report_scores.h"
#include "svg_plot.h"

namespace host::report {

namespace {

// Draws the error distribution of the labelled lines and a table with one row per scene.
// scene_rows must run first: its rows fix the order of the table and the worst cycle of each
// scene, by which the caller can pick images and thumbnails. scenes_section then looks both up by
// scene name, so their maps must use the same names as the rows. Missing pictures do not drop a
// row: the thumbnail stays an empty frame and the image cell shows a dash.
constexpr double thumbnail_size = 56.0;
constexpr std::size_t histogram_bins = 40;
constexpr std::size_t max_curve_points = 800;

// Turns NaN and infinity into a dash, so that a summary without a usable figure still fills its
// cell.
std::string figure(double value) { return std::isfinite(value) ? label_number(value, 2) : "-"; }

// Thumbnails share one view: the neutral point in the middle, 140 units either side.
std::string thumbnail(const FrameView* frame) {
    std::string svg = "<svg class=\"thumbnail\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      px(thumbnail_size) + " " + px(thumbnail_size) + "\" width=\"" + px(thumbnail_size) +
                      "\" height=\"" + px(thumbnail_size) + "\"><rect class=\"thumbnail-frame\" width=\"" +
                      px(thumbnail_size) + "\" height=\"" + px(thumbnail_size) + "\"/>";
    if (frame != nullptr) {
        // A margin of 2 on each side leaves a square of 52 for the dots.
        const PlotArea area{2.0, 2.0, thumbnail_size - 4, thumbnail_size - 4};
        // Equal R, G and B give r = b = 512/3, about 170.7, so both axes run from about 30.7 to
        // 310.7. The fixed range makes thumbnails of different scenes comparable.
        const LinearScale x = area.x(512.0 / 3 - 140, 512.0 / 3 + 140);
        const LinearScale y = area.y(512.0 / 3 - 140, 512.0 / 3 + 140);
        const std::size_t count = frame->blocks.size();
        // Division rounded up, so the cap holds: 64 blocks give step 1, while 65 give (65 + 63) /
        // 64 = 2 and thus 33 candidates. Blocks without pixels are dropped after this thinning, so
        // fewer dots may appear.
        const std::size_t step = std::max<std::size_t>(1, (count + max_thumbnail_blocks - 1) / max_thumbnail_blocks);
        for (std::size_t i = 0; i < count; i += step) {
            const BlockDot& block = frame->blocks[i];
            if (block.count > 0) {
                svg += "<circle cx=\"" + px(x(block.at.r)) + "\" cy=\"" + px(y(block.at.b)) + "\" r=\"1.3\"/>";
            }
        }
        if (frame->truth) {
            svg += "<circle class=\"thumb-truth\" cx=\"" + px(x(frame->truth->r)) + "\" cy=\"" +
                   px(y(frame->truth->b)) + "\" r=\"2.5\"/>";
        }
    }
    return svg + "</svg>";
}

// Histogram and cumulative curve share the x scale but not the y scale: bars are read in lines on
// the left, the curve in percent on the right. Lines without truth or without a finite error are
// left out of both.
std::string error_distribution(const std::vector<ScoredLine>& lines) {
    std::vector<double> errors;
    for (const ScoredLine& line : lines) {
        if (line.labelled && line.error_deg && std::isfinite(*line.error_deg)) {
            errors.push_back(*line.error_deg);
        }
    }
    // The order is needed twice below: the last element is taken as the largest error, and an
    // element's index serves as its rank in the cumulative curve.
    std::sort(errors.begin(), errors.end());
    // At least 1 degree, so the divisions by top_error and the x scale hold for an empty run or
    // one whose errors are all zero.
    const double top_error = errors.empty() ? 1.0 : std::max(1.0, errors.back());
    const PlotArea area{64.0, 16.0, 820.0, 200.0};
    const LinearScale x = area.x(0.0, top_error);
    std::vector<std::size_t> bins(histogram_bins, 0);
    for (const double error : errors) {
        const double bin = std::max(0.0, error / top_error * histogram_bins);
        // The largest error lands exactly on bin 40 and is clamped into the last one, 39. With a
        // top error of 8 degrees a bin is 0.2 wide, and an error of 1.3 gives 6.5, hence bin 6.
        bins[std::min(histogram_bins - 1, static_cast<std::size_t>(bin))] += 1;
    }
    // The floor of 1 keeps the y scale from collapsing when the bins are empty.
    const double tallest = std::max<double>(1.0, static_cast<double>(*std::max_element(bins.begin(), bins.end())));
    const LinearScale y = area.y(0.0, tallest * 1.05);
    const LinearScale share = area.y(0.0, 100.0);
    std::string svg =
        "<svg id=\"error-distribution\" class=\"figure distribution\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 "
        "0 960 262\" "
        "width=\"960\" height=\"262\" role=\"img\" aria-label=\"histogram and cumulative share of the angular "
        "error\">" +
        axes(area, x, y, "angular error, degrees", "lines", 10);
    const double bin_width = top_error / histogram_bins;
    for (std::size_t i = 0; i < histogram_bins; ++i) {
        if (bins[i] == 0) {
            continue;
        }
        // Half a pixel on the left and one pixel less width separate the bars: 820 / 40 gives a
        // pitch of 20.5 and bars 19.5 wide.
        svg += "<rect class=\"histogram-bar\" x=\"" + px(x(i * bin_width) + 0.5) + "\" y=\"" + px(y(bins[i])) +
               "\" width=\"" + px(x(bin_width) - x(0) - 1) + "\" height=\"" + px(y(0) - y(bins[i])) + "\"><title>" +
               figure(i * bin_width) + "-" + figure((i + 1) * bin_width) + "°: " + std::to_string(bins[i]) +
               " lines</title></rect>";
    }
    std::string curve;
    // Whole-number division: the step stays 1 up to 1599 errors and becomes 2 at 1600.
    const std::size_t step = std::max<std::size_t>(1, errors.size() / max_curve_points);
    for (std::size_t i = 0; i < errors.size(); i += step) {
        // The share counts the line itself: the fourth of ten sorted errors is drawn at 40%.
        curve += px(x(errors[i])) + "," + px(share(100.0 * (i + 1) / errors.size())) + " ";
    }
    if (!errors.empty()) {
        // Stepping may pass over the last error, so it is added explicitly and the curve ends at
        // 100%.
        curve += px(x(errors.back())) + "," + px(share(100.0));
    }
    svg += "<polyline class=\"cumulative\" points=\"" + curve +
           "\"><title>share of lines at or below the error</title></polyline>";
    for (const double tick : {0.0, 25.0, 50.0, 75.0, 100.0}) {
        svg += "<text class=\"tick\" x=\"" + px(area.left + area.width + 6) + "\" y=\"" + px(share(tick) + 4) + "\">" +
               label_number(tick, 0) + "%</text>";
    }
    return svg + "<text class=\"label\" x=\"" + px(area.left + area.width + 40) + "\" y=\"" + px(area.top + 100) +
           "\" transform=\"rotate(90 " + px(area.left + area.width + 40) + " " + px(area.top + 100) +
           ")\" text-anchor=\"middle\">cumulative share</text></svg>";
}

// Returns a cell in either case, so that rows keep the same number of columns when only some
// scenes have a picture.
std::string image_cell(const std::map<std::string, std::string>& images, const std::string& scene) {
    const auto found = images.find(scene);
    return "<td>" +
           (found == images.end() ? std::string("-")
                                  : "<img class=\"scene-image\" src=\"" + found->second + "\" alt=\"" +
                                        escape(scene) + "\">") +
           "</td>";
}

// The returned text must end with the closing tag of the row, because scenes_section inserts the
// image cell just before it.
std::string row_html(const SceneRow& row, const FrameView* frame) {
    const Summary& error = row.summaries.error_deg;
    const Summary& camera = row.summaries.baseline_deg;
    // Sort keys carry four decimals against the two displayed, so rows that look equal can still
    // be ordered. A figure that is not finite becomes -1, below any angular error.
    const auto sort_key = [](double v) { return std::isfinite(v) ? label_number(v, 4) : "-1"; };
    return "<tr><td>" + escape(row.name) + "</td><td>" + escape(row.group) + "</td><td>" + std::to_string(error.count) +
           "</td><td data-sort=\"" + sort_key(error.median) + "\">" + figure(error.median) + "</td><td data-sort=\"" +
           sort_key(error.worst) + "\">" + figure(error.worst) + "</td><td data-sort=\"" + sort_key(camera.median) +
           "\">" + figure(camera.median) + "</td><td>" + std::to_string(row.worst_cycle) + "</td><td>" +
           thumbnail(frame) + "</td></tr>";
}

}  // namespace

// Only labelled lines form scenes, so a scene without truth on any line has no row.
std::vector<SceneRow> scene_rows(const std::vector<ScoredLine>& lines, const std::vector<CycleRecord>& cycles,
                                 std::size_t key_index) {
    std::vector<const ScoredLine*> labelled;
    for (const ScoredLine& line : lines) {
        if (line.labelled) {
            labelled.push_back(&line);
        }
    }
    std::vector<SceneRow> rows;
    for (const auto& [name, members] : lines_by_value(labelled, key_index)) {
        // The worst cycle starts as that of the first line and stays so when no member has an
        // error.
        SceneRow row{name, "", summarise_lines(members), members.front()->cycle};
        double worst = -1.0;
        for (const ScoredLine* line : members) {
            // The strict comparison keeps the earliest of equal errors, and a NaN error fails it.
            if (line->error_deg && *line->error_deg > worst) {
                worst = *line->error_deg;
                row.worst_cycle = line->cycle;
            }
        }
        if (const CycleRecord* first = record_of(cycles, members.front()->cycle)) {
            row.group = meta_value(first->meta, "group").value_or("");
        }
        rows.push_back(std::move(row));
    }
    // Scenes without errors get -1 and sink below a median of 0. The stable sort leaves equal
    // medians in the order of the grouping.
    std::stable_sort(rows.begin(), rows.end(), [](const SceneRow& a, const SceneRow& b) {
        const double x = a.summaries.error_deg.count ? a.summaries.error_deg.median : -1.0;
        const double y = b.summaries.error_deg.count ? b.summaries.error_deg.median : -1.0;
        return x > y;
    });
    return rows;
}

PageSection scenes_section(const std::vector<SceneRow>& rows, const std::map<std::string, FrameView>& thumbnails,
                           const std::map<std::string, std::string>& images, const std::vector<ScoredLine>& lines,
                           const std::string& key) {
    // Drawn before the check for rows, so the section has its figure even when there is no scene
    // to list.
    std::string html = error_distribution(lines);
    if (rows.empty()) {
        return {"scenes", "Scenes", html + "<p>No labelled lines: no scenes to list.</p>"};
    }
    html += "<p>One row per value of <code>meta." + escape(key) +
            "</code>, worst median first; click a heading to sort. The thumbnail shows the blocks of the scene's "
            "worst line (dot: truth).</p><table class=\"scenes sortable\"><thead><tr><th>" +
            escape(key) +
            "</th><th>group</th><th>lines</th><th class=\"sort\">median °</th><th class=\"sort\">worst °</th>"
            "<th class=\"sort\">camera median °</th><th>worst cycle</th><th>blocks</th>" +
            std::string(images.empty() ? "" : "<th>image (this run's gains)</th>") + "</tr></thead><tbody>";
    for (const SceneRow& row : rows) {
        const auto found = thumbnails.find(row.name);
        std::string cells = row_html(row, found == thumbnails.end() ? nullptr : &found->second);
        // The same condition as for the heading above: one picture is enough to give each row the
        // extra cell.
        if (!images.empty()) {
            cells.insert(cells.size() - std::string("</tr>").size(), image_cell(images, row.name));
        }
        html += cells;
    }
    return {"scenes", "Scenes", html + "</tbody></table>"};
}

}  // namespace host::report
