// The report's HTML page: head, style, the sections in order, and the small script.
#include "html_page.h"

#include "svg_plot.h"

namespace host::report {

namespace {

// Assembles a single self-contained page: a header with title, introduction and links, the
// sections in the order given, the style inline and the script at the end. The content policy
// admits inline style and script and images from data: addresses, so a section cannot load
// anything from outside. The style and script know the sections only by class names and data
// attributes, which the code that writes the figures and tables has to match. Both texts go in
// unescaped, so neither may contain its own closing tag or the end mark of its raw string.
constexpr const char* style = R"css(
:root { color-scheme: light; }
body { font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif;
       color: #1d2330; background: #fafbfc; margin: 0; }
main { max-width: 1220px; margin: 0 auto; padding: 8px 20px 40px; }
header { padding: 10px 20px 2px; max-width: 1220px; margin: 0 auto; }
h1 { font-size: 21px; margin: 0 0 2px; } h2 { font-size: 17px; margin: 12px 0 6px; }
h3 { font-size: 14px; margin: 4px 0; }
nav a { margin-right: 14px; color: #3b5ba5; }
section { background: #fff; border: 1px solid #e2e5ea; border-radius: 6px; padding: 2px 16px 12px; margin: 10px 0; }
.plane-row { display: flex; flex-wrap: wrap; gap: 12px; } .plane-row > div { flex: 1 1 520px; min-width: 0; }
p { margin: 4px 0; }
svg { display: block; max-width: 100%; height: auto; font-size: 11px; }
svg text { fill: #333; } .tick { fill: #666; } .label, .panel-title { font-size: 12px; fill: #222; }
.grid { stroke: #eceef2; stroke-width: 1; } .plot-frame { fill: none; stroke: #9aa1ad; stroke-width: 1; }
table { border-collapse: collapse; margin-top: 10px; font-variant-numeric: tabular-nums; }
th, td { border-bottom: 1px solid #e8eaee; padding: 3px 8px; text-align: right; }
th:first-child, td:first-child { text-align: left; } .scores th[colspan] { text-align: center; } thead th { background: #f3f5f8; position: sticky; top: 0; }
th.sort { cursor: pointer; text-decoration: underline dotted; }
.scores { font-size: 11px; margin-right: 24px; display: inline-table; vertical-align: top; }
.scores th, .scores td { padding: 1px 5px; } .scores caption { text-align: left; font-weight: 600; }
.scores .group-start { border-left: 1px solid #c9ced6; } .scores tbody th { white-space: nowrap; }
.heat-map rect { stroke: none; }
.spread { fill: none; stroke-width: 1; stroke-opacity: 0.6; }
.spread.outdoor, .source.outdoor { stroke: #1f5fa8; } .spread.indoor, .source.indoor { stroke: #b35806; }
.spread.active, .source.active { stroke: #444; }
.source { stroke-width: 1.5; fill: #fff; } .source.outdoor { fill: #cfe0f5; } .source.indoor { fill: #fbe0c4; }
.source-name { font-size: 10px; paint-order: stroke; stroke: #fff; stroke-width: 3px; stroke-linejoin: round; } .source-name.outdoor { fill: #1f5fa8; } .source-name.indoor { fill: #8c4a06; }
.curve { fill: none; stroke: #2a9d5c; stroke-width: 1.5; stroke-dasharray: 5 3; }
.trail-line { fill: none; stroke: #5b4a9b; stroke-width: 0.8; stroke-opacity: 0.5; }
.trail-point { stroke: none; }
.truth { stroke: #000; stroke-width: 2; fill: none; } .points .truth { stroke-width: 1.2; }
.still-error { fill: #4e79a7; } .still-camera { fill: #bbbbbb; }
.estimate-point { fill: #5b4a9b; fill-opacity: 0.75; } .miss { stroke: #d7301f; stroke-width: 1.2; }
.curve-plane line.curve { stroke-dasharray: none; } .sensor-title { font-size: 13px; font-weight: 600; fill: #222; }
.legend .key-estimate-point rect { fill: #5b4a9b; } .legend .key-miss rect { fill: #d7301f; } .camera { fill: none; stroke: #c2185b; stroke-width: 1.5; }
.block { stroke: #555; stroke-width: 0.4; fill-opacity: 0.9; }
.grey-world { fill: none; stroke: #777; stroke-width: 2; stroke-dasharray: 2 2; }
.estimate { fill: #fff; stroke: #111; stroke-width: 2.2; }
.legend-entry rect { stroke: #666; stroke-width: 0.8; fill: #fff; }
.key-heat rect { fill: #e8743b; } .key-outdoor rect { fill: #cfe0f5; stroke: #1f5fa8; }
.key-indoor rect { fill: #fbe0c4; stroke: #b35806; } .key-trail rect { fill: #5b4a9b; }
.key-truth rect { fill: #000; } .key-camera rect { stroke: #c2185b; }
.key-curve rect { fill: #2a9d5c; } .key-block-likely rect { fill: #a8232f; }
.key-block-unlikely rect { fill: #fff2d6; } .key-grey-world rect { stroke-dasharray: 2 2; }
.key-estimate rect { stroke: #111; stroke-width: 2; }
.shot { stroke: #000; stroke-width: 1.5; fill: none; } .shot.outlier { stroke: #d7301f; stroke-width: 2.5; }
.curve.extrapolated { stroke: #8fd1ac; stroke-dasharray: 2 3; }
.key-shot rect { fill: #000; } .key-outlier rect { fill: #d7301f; } .key-extrapolated rect { fill: #8fd1ac; }
tr.outlier td { color: #b2182b; font-weight: bold; }
.series { fill: none; stroke-width: 1.4; } .series.red { stroke: #d62728; } .series.green { stroke: #2ca02c; }
.series.blue { stroke: #1f77b4; } .series.written { stroke-width: 2.4; stroke-opacity: 0.45; }
.series.asked { stroke-dasharray: 4 2; } .series.error { stroke: #333; }
.reconfigure-mark { stroke: #7b3294; stroke-width: 1; stroke-dasharray: 3 3; }
.error-mark { fill: #d7301f; } .overlay-mark { stroke: #888; stroke-width: 1; }
.bar.run, .bar.after { fill: #4e79a7; } .bar.baseline, .bar.before { fill: #c9c9c9; }
.whisker { stroke: #333; stroke-width: 1.2; } .whisker.baseline, .whisker.before { stroke: #888; }
.histogram-bar { fill: #9db7d5; } .cumulative { fill: none; stroke: #b2182b; stroke-width: 1.6; }
.thumbnail { display: inline-block; } .scene-image { display: block; max-width: 96px; max-height: 96px; } .thumbnail-frame { fill: #f6f7f9; stroke: #d5d9e0; }
.thumbnail circle { fill: #555; fill-opacity: 0.7; } .thumbnail circle.thumb-truth { fill: #d7301f; fill-opacity: 1; }
.tuned-source.outdoor, .after.outdoor { fill: #1f5fa8; } .tuned-source.indoor, .after.indoor { fill: #b35806; }
.before { fill: #fff; stroke: #666; } .after { fill: #4e79a7; } .change { stroke: #999; }
figure.frame-view { margin: 10px 0; } figcaption { font-size: 12px; color: #444; }
.picker { display: none; } .js .picker { display: block; margin: 6px 0; }
.picker button { margin-right: 6px; } .picker button[aria-pressed="true"] { font-weight: bold; }
.js figure[hidden] { display: none; } figure.plane-view { margin: 0; }
.note { color: #555; font-size: 12px; }
)css";

// Sorts a table on a click of a sortable heading; a picker shows one of its views at a time.
constexpr const char* script = R"js(
document.documentElement.classList.add('js');
document.querySelectorAll('table.sortable').forEach(function (table) {
  table.querySelectorAll('th.sort').forEach(function (th) {
    th.addEventListener('click', function () {
      var index = Array.prototype.indexOf.call(th.parentNode.children, th);
      var body = table.tBodies[0];
      var descending = th.getAttribute('data-order') !== 'descending';
      th.setAttribute('data-order', descending ? 'descending' : 'ascending');
      var rows = Array.prototype.slice.call(body.rows);
      rows.sort(function (a, b) {
        var x = parseFloat(a.cells[index].getAttribute('data-sort'));
        var y = parseFloat(b.cells[index].getAttribute('data-sort'));
        return descending ? y - x : x - y;
      });
      rows.forEach(function (row) { body.appendChild(row); });
    });
  });
});
document.querySelectorAll('.picker').forEach(function (picker) {
  var views = picker.parentNode.querySelectorAll(picker.getAttribute('data-views'));
  var buttons = picker.querySelectorAll('button');
  function show(index) {
    views.forEach(function (view, i) { view.hidden = i !== index; });
    buttons.forEach(function (button, i) { button.setAttribute('aria-pressed', i === index ? 'true' : 'false'); });
  }
  buttons.forEach(function (button, i) { button.addEventListener('click', function () { show(i); }); });
  if (views.length > 0) { show(0); }
});
)js";

}  // namespace

// Titles and ids are plain text and are escaped here, whereas parts.about and each section's html
// are inserted as markup. Whoever fills those two must escape any free text in them beforehand, as
// calibration_section does with its summary and shot names. Style and script are constants of this
// page and go in as they are. The empty data: icon keeps the browser from asking for a separate
// icon file.
std::string html_page(const PageParts& parts) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
        "script-src 'unsafe-inline'; img-src data:\"><meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\"><link rel=\"icon\" href=\"data:,\"><title>" +
        escape(parts.title) + "</title><style>" + style + "</style></head><body><header><h1>" + escape(parts.title) +
        "</h1>" + parts.about + "<nav>";
    // The link and the section below escape the same id, so the anchor finds its target. Ids have
    // to be unique on the page, including those inside the figures: with a duplicate, the browser
    // jumps to the first element that has it.
    for (const PageSection& section : parts.sections) {
        html += "<a href=\"#" + escape(section.id) + "\">" + escape(section.title) + "</a>";
    }
    html += "</nav></header><main>\n";
    // A second pass over the same list, because all the links stand in the header before the first
    // section. Both passes keep the order of the list, so reordering the sections there moves the
    // links along with them.
    for (const PageSection& section : parts.sections) {
        html += "<section id=\"" + escape(section.id) + "\"><h2>" + escape(section.title) + "</h2>" + section.html +
                "</section>\n";
    }
    // The script has to follow the main part: it looks up tables and pickers as soon as it runs,
    // and would find none if it stood in the head. It first marks the page with the class js,
    // which reveals the picker buttons; without scripting they stay hidden and every view remains
    // visible. Button i shows view i among the matches inside the picker's parent, so both must be
    // written in the same order. A sortable table needs a numeric data-sort on the cells of its
    // sortable columns; the first click sorts descending, the next ascending.
    return html + "</main><script>" + script + "</script></body></html>\n";
}

}  // namespace host::report
