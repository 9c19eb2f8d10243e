#!/usr/bin/env python3
"""Opens generated reports in one headless Chromium, with scripts on and off (through its DevTools
protocol): the demo's, a run of 161 labelled stills of the test's own making, and a tune's of
two sensors. On each page at 1280 px: no console message, no element wider than the page, no
two text labels overlapping, every navigation link with its section, every legend entry with
its mark; and the figures each page must hold. Screenshots of the three stay as build
artefacts."""
import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from html.parser import HTMLParser

import devtools_page
import stills_fixture

SECTIONS = ["summary", "plane", "time", "scenes"]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def find_chromium():
    chromium = os.environ.get("LUMENTA_CHROMIUM") or shutil.which("chromium")
    check(chromium is not None and os.access(chromium, os.X_OK),
          "chromium not found: install it with scripts/setup.sh, or set LUMENTA_CHROMIUM to its path")
    return chromium


def chromium_command(chromium, profile, extra):
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0", "--hide-scrollbars"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + extra


class Dom(HTMLParser):
    """Start tags of the DOM with their attributes and the id of the section they are in."""

    def __init__(self):
        super().__init__()
        self.elements = []
        self.section = None

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "section":
            self.section = attributes.get("id")
        self.elements.append((tag, attributes, self.section))

    def handle_endtag(self, tag):
        if tag == "section":
            self.section = None

    def having(self, tag, css_class=None, section=None):
        return [a for t, a, s in self.elements
                if t == tag and (css_class is None or css_class in (a.get("class") or "").split())
                and (section is None or s == section)]


# Everything a page must hold at any width of 1280 px, as a list of what is wrong.
LAYOUT_CHECKS = r"""(function () {
  var problems = [];
  var width = document.documentElement.clientWidth;
  function name(element) {
    var text = element.tagName.toLowerCase() + (element.id ? '#' + element.id : '');
    var css = element.getAttribute('class');
    return text + (css ? '.' + css.split(' ').join('.') : '') + ' "' + (element.textContent || '').slice(0, 40) + '"';
  }
  function box(element) { var r = element.getBoundingClientRect(); return r.width > 0 || r.height > 0 ? r : null; }
  if (document.documentElement.scrollWidth > width) {
    problems.push('the page is ' + document.documentElement.scrollWidth + ' px wide, wider than ' + width);
  }
  document.querySelectorAll('body *').forEach(function (element) {
    var r = box(element);
    if (r && (r.right > width + 0.5 || r.left < -0.5)) {
      problems.push(name(element) + ' reaches from ' + r.left.toFixed(1) + ' to ' + r.right.toFixed(1) + ' px');
    }
  });
  document.querySelectorAll('svg').forEach(function (svg) {
    var frame = box(svg);
    if (!frame) { return; }
    var texts = [];
    svg.querySelectorAll('text').forEach(function (text) {
      var r = box(text);
      if (!r) { return; }
      if (r.left < frame.left - 0.5 || r.right > frame.right + 0.5 || r.top < frame.top - 0.5 ||
          r.bottom > frame.bottom + 0.5) {
        problems.push(name(text) + ' is cut off by the edge of ' + name(svg));
      }
      texts.forEach(function (other) {
        var across = Math.min(r.right, other.box.right) - Math.max(r.left, other.box.left);
        var down = Math.min(r.bottom, other.box.bottom) - Math.max(r.top, other.box.top);
        if (across > 1 && down > 1) {
          problems.push(name(text) + ' overlaps ' + name(other.text));
        }
      });
      texts.push({text: text, box: r});
    });
    svg.querySelectorAll('.legend text').forEach(function (text) {
      var entry = text.closest('.legend-entry');
      if (!entry) { problems.push('legend text ' + name(text) + ' is no legend entry'); return; }
      var mark = entry.getAttribute('data-mark');
      var marks = mark ? Array.prototype.filter.call(svg.querySelectorAll(mark), function (m) {
        return !m.closest('.legend');
      }) : [];
      if (marks.length === 0) { problems.push('legend entry ' + name(text) + ' has no mark ' + mark); }
    });
  });
  var linked = [];
  document.querySelectorAll('nav a').forEach(function (link) {
    var target = (link.getAttribute('href') || '').replace(/^#/, '');
    linked.push(target);
    if (!document.getElementById(target) || document.getElementById(target).tagName !== 'SECTION') {
      problems.push('the navigation links "' + target + '", which is no section of the page');
    }
  });
  document.querySelectorAll('section').forEach(function (section) {
    if (linked.indexOf(section.id) < 0) { problems.push('the navigation does not name section ' + section.id); }
  });
  return problems;
})()"""


def opened(browser, page, scripts, height=800):
    """The page's DOM after loading it at 1280 px, once its layout checks and console are clean."""
    console = browser.open("file://" + page, scripts, 1280, height)
    check(not console, "console messages on %s (scripts %s):\n%s" % (page, "on" if scripts else "off",
                                                                      "\n".join(console)))
    problems = browser.evaluate(LAYOUT_CHECKS)
    check(not problems, "%s (scripts %s) at 1280 px:\n  %s" % (page, "on" if scripts else "off",
                                                               "\n  ".join(problems[:30])))
    dom = Dom()
    dom.feed(browser.html())
    return dom


def light_source_count(pipeline):
    with open(pipeline) as file:
        blocks = json.load(file)["blocks"]
    config = next(block["config"] for block in blocks if block["type"] == "AWB")
    return len(config["indoor"]["illuminants"]) + len(config["outdoor"]["illuminants"])


def estimate_count(output_lines):
    count = 0
    with open(output_lines) as file:
        for line in file:
            if "awb_r_coord" in json.loads(line).get("debug", {}):
                count += 1
    return count


def check_figures(dom, page, sources, trail_points, scripts):
    for section in SECTIONS:
        figures = dom.having("svg", "figure", section)
        check(len(figures) == 1, "%s: section %s holds %d figures, not 1" % (page, section, len(figures)))
    found = len(dom.having("circle", "source", "plane"))
    check(found == sources, "%s: %d light-source markers, not %d" % (page, found, sources))
    drawn = dom.having("g", "trail", "plane")
    check(len(drawn) == 1 and drawn[0].get("data-drawn-cycles") == str(trail_points),
          "%s: the trail says it draws %s cycles, not %d" % (page, drawn and drawn[0].get("data-drawn-cycles"),
                                                            trail_points))
    found = len(dom.having("circle", "trail-point", "plane"))
    check(found == trail_points, "%s: %d trail points, not %d" % (page, found, trail_points))
    check(len(dom.having("rect", None, "plane")) > 0 and dom.having("g", "heat-map", "plane"),
          "%s: no heat map" % page)
    views = dom.having("figure", "frame-view", "plane")
    check(views, "%s: no chosen frame" % page)
    shown = [view for view in views if "hidden" not in view]
    html_class = (dom.having("html")[0].get("class") or "").split()
    if scripts:
        check("js" in html_class and len(shown) == 1, "%s: the script does not show one frame of %d" %
              (page, len(views)))
    else:
        check("js" not in html_class and len(shown) == len(views),
              "%s: with scripts off, %d of %d frames are shown" % (page, len(shown), len(views)))


def check_stills(dom, page, sources, stills):
    """A run of stills: no time series; each still's error sorted; the plane along the curve
    first, with every source's ellipse, the worst misses and the camera's whites."""
    sections = [a.get("id") for a in dom.having("section")]
    check(sections == ["summary", "plane", "stills", "scenes"], "%s: sections %s" % (page, sections))
    swatches = [a for a in dom.having("g", "legend-entry", "stills") if a.get("data-mark") == "circle.still-error"]
    found = len(dom.having("circle", "still-error", "stills")) - len(swatches)
    check(found == 3 * stills, "%s: %d error points of the stills, not %d (sorted, against ct and lux)" %
          (page, found, 3 * stills))
    views = dom.having("figure", "plane-view", "plane")
    check(len(views) == 2, "%s: %d views of the plane, not 2" % (page, len(views)))
    curve = dom.having("svg", "curve-plane", "plane")
    check(curve and curve[0].get("id") == "curve-plane", "%s: no plane along the curve" % page)
    found = len(dom.having("ellipse", "spread", "plane"))
    check(found == sources, "%s: %d ellipses along the curve, not one per source (%d)" % (page, found, sources))
    found = len(dom.having("line", "miss", "plane"))
    check(found == 12, "%s: %d lines from truth to estimate, not 12" % (page, found))
    check(dom.having("rect", "camera", "plane"), "%s: no camera white in the plane" % page)
    names = len(dom.having("text", "source-name", "plane"))
    check(0 < names, "%s: no source named in the plane" % page)
    heads = [a for a in dom.having("th", None, "summary") if a.get("title")]
    check(any(len(a["title"]) > 22 for a in heads), "%s: the long group name has no hover text" % page)


def check_tune(dom, page, sensors):
    """A tune's page: its own two sections, one source chart per sensor naming it."""
    sections = [a.get("id") for a in dom.having("section")]
    check(sections == ["tune-errors", "tune-sources"], "%s: sections %s" % (page, sections))
    charts = dom.having("svg", "tune", "tune-sources")
    check(len(charts) == len(sensors), "%s: %d source charts, not one per sensor" % (page, len(charts)))
    for chart, sensor in zip(charts, sensors):
        check(sensor in chart.get("aria-label", ""), "%s: chart %s does not name %s" % (page, chart.get("id"), sensor))


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path)
    return struct.unpack(">II", head[16:24])


def screenshot(browser, target, size):
    browser.screenshot(target)
    check(png_size(target) == size, "the screenshot %s is %dx%d, not %dx%d" % ((target,) + png_size(target) + size))


def run_host(host, arguments, folder):
    done = subprocess.run([host] + arguments, cwd=folder, capture_output=True, text=True, timeout=300)
    check(done.returncode == 0, "lumenta-host %s failed: %s" % (" ".join(arguments), done.stderr))
    return done.stdout


def make_reports(host, folder):
    """The demo's report, the same frames without debug data, a run of 161 stills, and a tune
    of two sensors (from 40 of the stills each, few evaluations: its figures, not its fit)."""
    printed = run_host(host, ["demo", "--out-dir", "demo"], folder)
    check("Report: demo/report.html" in printed, "the demo does not print its report's path")
    # The same frames with the debug data off: the map comes from the block itself.
    run_host(host, ["run", "demo/replay-pipeline.json", "--frames", "demo/frames.jsonl", "--out", "quiet.jsonl",
                    "--pstore", "quiet-pstore", "--no-debug-data", "--report", "quiet.html"], folder)
    stills_fixture.write_set(os.path.join(folder, "stills"))
    run_host(host, ["run", "stills/pipeline.json", "--frames", "stills/stills.jsonl", "--stills", "--out",
                    "stills.jsonl", "--temp-pstore", "--report", "stills.html"], folder)
    for index, sensor in enumerate(["sensor-a", "sensor-b"]):
        stills_fixture.write_set(os.path.join(folder, sensor), 40, offset=40 * index)
    with open(os.path.join(folder, "parameters.json"), "w") as file:
        json.dump({"sources": 8, "knots": 3, "ct_range": [2500.0, 7000.0],
                   "spread": {"fit": "none", "start": 0.012}, "optimiser": {"evaluations": 8, "starts": 1}}, file)
    run_host(host, ["tune", "sensor-a", "sensor-b", "--params", "parameters.json", "--cv", "group", "--jobs", "2",
                    "-o", "tuned", "--report", "tune.html"], folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", required=True, help="the lumenta-host program")
    parser.add_argument("--artefacts", required=True, help="where the screenshots go")
    options = parser.parse_args()
    options.host = os.path.abspath(options.host)
    chromium = find_chromium()
    folder = tempfile.mkdtemp(prefix="lumenta-report-")
    profile = tempfile.mkdtemp(prefix="lumenta-chromium-")
    browser = None
    try:
        make_reports(options.host, folder)
        at = lambda *parts: os.path.join(folder, *parts)
        os.makedirs(options.artefacts, exist_ok=True)
        browser = devtools_page.Browser(chromium_command(chromium, profile, []))
        sources = light_source_count(at("demo", "demo-pipeline.json"))
        for page, trail_points in [(at("demo", "report.html"), estimate_count(at("demo", "output.jsonl"))),
                                   (at("quiet.html"), 0)]:
            for scripts in (False, True):
                check_figures(opened(browser, page, scripts), page, sources, trail_points, scripts)
        screenshot(browser, os.path.join(options.artefacts, "report-screenshot.png"), (1280, 800))

        sources = light_source_count(at("stills", "pipeline.json"))
        for scripts in (False, True):
            check_stills(opened(browser, at("stills.html"), scripts, 1300), at("stills.html"), sources, 161)
        screenshot(browser, os.path.join(options.artefacts, "stills-report-screenshot.png"), (1280, 1300))

        for scripts in (False, True):
            check_tune(opened(browser, at("tune.html"), scripts, 1000), at("tune.html"), ["sensor-a", "sensor-b"])
        screenshot(browser, os.path.join(options.artefacts, "tune-report-screenshot.png"), (1280, 1000))
    except (Failure, devtools_page.DevToolsError) as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    finally:
        if browser is not None:
            browser.close()
        shutil.rmtree(profile, ignore_errors=True)
        shutil.rmtree(folder, ignore_errors=True)
    print("reports checked in Chromium; screenshots in %s" % options.artefacts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
