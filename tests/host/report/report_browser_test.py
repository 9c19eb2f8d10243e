#!/usr/bin/env python3
"""Opens generated reports in headless Chromium, with scripts on and off (through its DevTools
protocol): no console message, the expected figures in the DOM, and a 1280x800 screenshot
kept as a build artefact."""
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
               "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command + extra


def run_chromium(chromium, extra, page):
    profile = tempfile.mkdtemp(prefix="lumenta-chromium-")
    try:
        done = subprocess.run(chromium_command(chromium, profile, extra) + ["file://" + page],
                              capture_output=True, text=True, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    check(done.returncode == 0, "chromium failed on %s: %s" % (page, done.stderr[-2000:]))
    console = [line for line in done.stderr.splitlines() if ":CONSOLE" in line]
    check(not console, "console messages on %s:\n%s" % (page, "\n".join(console)))
    return done.stdout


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


def loaded_dom(chromium, page, scripts):
    profile = tempfile.mkdtemp(prefix="lumenta-chromium-")
    try:
        html, console = devtools_page.load(chromium_command(chromium, profile, []), "file://" + page, scripts)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    check(not console, "console messages on %s (scripts %s):\n%s" % (page, "on" if scripts else "off",
                                                                      "\n".join(console)))
    dom = Dom()
    dom.feed(html)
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


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path)
    return struct.unpack(">II", head[16:24])


def screenshot(chromium, page, target):
    if os.path.exists(target):
        os.remove(target)
    run_chromium(chromium, ["--screenshot=" + target, "--window-size=1280,800", "--hide-scrollbars"], page)
    check(os.path.exists(target), "no screenshot of %s" % page)
    size = png_size(target)
    check(size == (1280, 800), "the screenshot is %dx%d, not 1280x800" % size)


def run_host(host, arguments, folder):
    done = subprocess.run([host] + arguments, cwd=folder, capture_output=True, text=True, timeout=300)
    check(done.returncode == 0, "lumenta-host %s failed: %s" % (" ".join(arguments), done.stderr))
    return done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", required=True, help="the lumenta-host program")
    parser.add_argument("--artefacts", required=True, help="where the screenshot goes")
    options = parser.parse_args()
    options.host = os.path.abspath(options.host)
    chromium = find_chromium()
    folder = tempfile.mkdtemp(prefix="lumenta-report-")
    try:
        printed = run_host(options.host, ["demo", "--out-dir", "demo"], folder)
        demo_report = os.path.join(folder, "demo", "report.html")
        check("Report: demo/report.html" in printed, "the demo does not print its report's path")
        # The same frames with the debug data off: the map comes from the block itself.
        run_host(options.host, ["run", "demo/replay-pipeline.json", "--frames", "demo/frames.jsonl", "--out",
                                "quiet.jsonl", "--pstore", "quiet-pstore", "--no-debug-data", "--report",
                                "quiet.html"], folder)
        pipeline = os.path.join(folder, "demo", "demo-pipeline.json")
        sources = light_source_count(pipeline)
        reports = [(demo_report, estimate_count(os.path.join(folder, "demo", "output.jsonl"))),
                   (os.path.join(folder, "quiet.html"), 0)]
        for page, trail_points in reports:
            for scripts in (True, False):
                check_figures(loaded_dom(chromium, page, scripts), page, sources, trail_points, scripts)
        os.makedirs(options.artefacts, exist_ok=True)
        screenshot(chromium, demo_report, os.path.join(options.artefacts, "report-screenshot.png"))
    except (Failure, devtools_page.DevToolsError) as failure:
        print("FAIL: %s" % failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("reports checked in Chromium; screenshot in %s" % options.artefacts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
