#!/usr/bin/env python3
"""Prints the benchmark table from the Google Benchmark JSON of the release and the FMA build (and the real-frames replay)."""
import json
import sys

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
GRIDS = [(16, 12), (32, 24), (64, 48), (128, 96)]
REPLAY = "BM_HostReplay/debug:1"
REPLAY_QUIET = "BM_HostReplay/debug:0"


def load(path):
    """Median of the repetitions of each benchmark, by run name, on processor time: a loaded
    machine stretches wall time, not the processor time of the work. Benchmarks of several
    threads that ask for wall time (a run name ending in "/real_time") keep it."""
    with open(path) as f:
        entries = json.load(f)["benchmarks"]
    medians = {}
    for entry in entries:
        if entry.get("aggregate_name", "median") == "median":
            clock = "real_time" if entry["run_name"].endswith("/real_time") else "cpu_time"
            entry["ns"] = entry[clock] * TO_NS[entry["time_unit"]]
            medians[entry["run_name"]] = entry
    return medians


def case(name, width, height, sources, weights):
    return f"{name}/width:{width}/height:{height}/sources:{sources}/weights:{weights}"


def ns_per_block(runs, name):
    return runs[name]["ns"] / runs[name]["blocks"]


def table(title, header, rows):
    print(f"\n{title}\n")
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


def both(builds, figure):
    return [figure(runs) for runs in builds]


def main(release_path, fma_path, real_frames_path=None):
    builds = [load(release_path), load(fma_path)]
    cols = ["release", "FMA"]

    rows = []
    for width, height in GRIDS:
        for sources in (0, 8):
            for weights in (0, 1):
                label = f"{width}x{height}, {'grey world' if sources == 0 else '8 sources'}, {'weights' if weights else 'no weights'}"
                cells = []
                for name in ("BM_AnalyzeStatistics", "BM_AnalyzerRun"):
                    cells += both(builds, lambda r: f"{ns_per_block(r, case(name, width, height, sources, weights)):.2f}")
                rows.append([label] + cells)
    table("Analysis, ns per block", ["case", "analyze_statistics release", "analyze_statistics FMA",
                                      "run release", "run FMA"], rows)

    rows = []
    for width, height in GRIDS:
        for weights in (0, 1):
            label = f"{width}x{height}, 8 sources, {'weights' if weights else 'no weights'}"
            rows.append([label] + both(builds, lambda r: "{:.2f} ({:.2f} ns/block)".format(
                r[case("BM_AnalyzeStatistics", width, height, 8, weights)]["ns"]
                / r[case("BM_AnalysisFloor", width, height, 8, weights)]["ns"],
                ns_per_block(r, case("BM_AnalysisFloor", width, height, 8, weights)))))
    table("Analysis / floor (floor ns per block)", ["case"] + cols, rows)

    rows = []
    for sources in (1, 8, 16):
        rows.append([f"64x48, {sources} sources"] + both(builds, lambda r: "{:.1f} ({:.1f} ns/block)".format(
            r[case("BM_DirectEvaluation", 64, 48, sources, 0)]["ns"]
            / r[case("BM_AnalyzeStatistics", 64, 48, sources, 0)]["ns"],
            ns_per_block(r, case("BM_DirectEvaluation", 64, 48, sources, 0)))))
    table("Direct evaluation / analysis (direct ns per block)", ["case"] + cols, rows)

    rows = []
    for width, height in GRIDS:
        for weights in (0, 1):
            name = case("BM_AnalyzeStatistics", width, height, 8, weights)
            ratio = builds[0][name]["ns"] / builds[1][name]["ns"]
            rows.append([f"{width}x{height}, 8 sources, {'weights' if weights else 'no weights'}",
                         "{:.2f}{}".format(ratio, " met" if ratio <= 1.1 else " missed")])
    table("Default build / FMA build, analyze_statistics (target: at most 1.1)", ["case", "ratio"], rows)

    rows = [[label] + both(builds, lambda r: f"{r[name]['ns'] / 1e3:.1f} us") for label, name in (
        ("AWB construction, light-source maps cached", "BM_AwbConstruction/cache_hit"),
        ("AWB construction, light-source maps built", "BM_AwbConstruction/cache_miss"))]
    table("AWB construction", ["figure"] + cols, rows)

    rows = []
    for step in (200, 100, 50, 25):
        name = f"BM_RebuildWeightMap/step_e4:{step}"
        cells = int(builds[0][name]["cells"])
        rows.append([f"step {step / 10000:g}", str(cells)] + both(
            builds, lambda r: "{:.0f} us, {:.1f} ns/cell".format(r[name]["ns"] / 1e3, r[name]["ns"] / cells)))
    table("rebuild_weight_map, 10 sources", ["grid step", "cells"] + cols, rows)

    rows = [[label] + both(builds, lambda r: f"{r[name]['ns']:.1f} ns") for label, name in (
        ("get_gains", "BM_GetGains"), ("balance_to_factor", "BM_BalanceToFactor"),
        ("factor_to_balance", "BM_FactorToBalance"), ("balance_from_gains", "BM_BalanceFromGains"),
        ("gains_from_balance", "BM_GainsFromBalance"))]
    for mode in ("auto_indoor", "auto_outdoor", "hold", "manual", "fixed_outdoor1"):
        name = f"BM_AwbRun/{mode}"
        rows.append([f"AWB run, {mode}, 32x24"] + both(
            builds, lambda r: "{:.2f} us, {:g} allocs".format(r[name]["ns"] / 1e3, r[name]["allocs_per_frame"])))
    table("Gains, balance scale and AWB run", ["figure"] + cols, rows)

    rows = [
        ["compile a 10-placeholder template"] + both(builds, lambda r: f"{r['BM_OverlayCompile']['ns'] / 1e3:.1f} us"),
        ["evaluate it, per frame"] + both(builds, lambda r: "{:.2f} us, {:g} allocs".format(
            r["BM_OverlayFrame"]["ns"] / 1e3, r["BM_OverlayFrame"]["allocs_per_frame"])),
    ]
    table("Debug overlay", ["figure"] + cols, rows)

    rows = [
        ["host replay, cycles/s"] + both(builds, lambda r: f"{r[REPLAY]['items_per_second']:.0f}"),
        ["host replay without debug data, cycles/s"] + both(builds, lambda r: f"{r[REPLAY_QUIET]['items_per_second']:.0f}"),
        ["decode frame lines (host decoder), lines/s"] + both(builds, lambda r: f"{r['BM_DecodeReplayLines']['items_per_second']:.0f}"),
        ["host replay / decode alone (time)"] + both(builds, lambda r: f"{r[REPLAY]['ns'] / r['BM_DecodeReplayLines']['ns']:.2f}"),
        ["host replay with / without debug data (time)"] + both(builds, lambda r: f"{r[REPLAY]['ns'] / r[REPLAY_QUIET]['ns']:.2f}"),
        ["its output lines written, without debug data, us a line"] + both(builds, lambda r: "{:.2f}".format(
            r["BM_OutputLineText"]["ns"] / r["BM_OutputLineText"]["lines"] / 1e3)),
    ]
    table("Host replay of a recorded 32x24 stream", ["figure"] + cols, rows)

    rows = [
        ["decode frame lines, lines/s"] + both(builds, lambda r: f"{r['BM_DecodeFrameLines']['items_per_second']:.0f}"),
        ["through a JSON tree, lines/s"] + both(builds, lambda r: f"{r['BM_DecodeFrameLinesFromTree']['items_per_second']:.0f}"),
        ["decode / tree (lines per second)"] + both(builds, lambda r: "{:.1f}".format(
            r["BM_DecodeFrameLines"]["items_per_second"] / r["BM_DecodeFrameLinesFromTree"]["items_per_second"])),
    ]
    table("Decoding 32x32 statistics frame lines", ["figure"] + cols, rows)

    rows = [
        ["host writing a labelled run, MB/s"] + both(builds, lambda r: f"{r['BM_HostWritesScoredRun']['bytes_per_second'] / 1e6:.2f}"),
        ["reading it for the scores, MB/s"] + both(builds, lambda r: f"{r['BM_ReadScoredLines']['bytes_per_second'] / 1e6:.0f}"),
    ]
    table("Output lines of a labelled 32x24 run: written and read for score", ["figure"] + cols, rows)

    rows = [[label] + both(builds, lambda r: f"{r[name]['ns'] / 1e6:.2f} ms") for label, name in (
        ("a candidate on 64 32x32 stills, fresh pipelines", "BM_TuneCandidate"),
        ("floor: its map rebuilt, 64 analyses", "BM_TuneCandidateFloor"))]
    rows.append(["candidate / floor"] + both(builds, lambda r: "{:.2f}".format(
        r["BM_TuneCandidate"]["ns"] / r["BM_TuneCandidateFloor"]["ns"])))
    table("Tuning: one candidate evaluated on all stills", ["figure"] + cols, rows)

    rows = []
    for label, name in (("analyze_statistics, 64x48, 8 sources, weights", case("BM_AnalyzeStatistics", 64, 48, 8, 1)),
                        ("run, 64x48, 8 sources, weights", case("BM_AnalyzerRun", 64, 48, 8, 1)),
                        ("run, 64x48, 8 sources, no weights", case("BM_AnalyzerRun", 64, 48, 8, 0))):
        rows.append([label] + both(builds, lambda r: f"{r[name]['allocs_per_frame']:g}"))
    table("Heap allocations per analysed frame", ["figure"] + cols, rows)

    rows = [[label] + both(builds, lambda r: "{:.2f} ms, {:.1f} GB/s".format(
        r[name]["ns"] / 1e6, r[name]["bytes_per_second"] / 1e9)) for label, name in (
        ("statistics of a 12 MP mosaic, 32x32 blocks", "BM_ImageStatistics"),
        ("floor: its quads summed per block", "BM_ImageStatisticsFloor"),
        ("32 mosaics on all cores", "BM_ImageStatisticsFolder/32/real_time"),
        ("LibRaw decoding of a 12 MP DNG", "BM_ImageDecodeDng"))]
    table("Image statistics (time per iteration, image bytes per second)", ["figure"] + cols, rows)

    def targets(r):
        return [
            r[case("BM_AnalyzeStatistics", 64, 48, 8, 1)]["ns"] / r[case("BM_AnalysisFloor", 64, 48, 8, 1)]["ns"],
            r[case("BM_DirectEvaluation", 64, 48, 8, 0)]["ns"] / r[case("BM_AnalyzeStatistics", 64, 48, 8, 0)]["ns"],
            r["BM_RebuildWeightMap/step_e4:50"]["ns"] / 1e3,
            r["BM_OverlayFrame"]["ns"] / 1e3,
            r[REPLAY]["ns"] / r["BM_DecodeReplayLines"]["ns"],
            r[REPLAY]["ns"] / r[REPLAY_QUIET]["ns"],
            r["BM_TuneCandidate"]["ns"] / r["BM_TuneCandidateFloor"]["ns"],
            r["BM_ReadScoredLines"]["bytes_per_second"] / r["BM_HostWritesScoredRun"]["bytes_per_second"],
            r["BM_DecodeFrameLines"]["items_per_second"] / r["BM_DecodeFrameLinesFromTree"]["items_per_second"],
            r["BM_ImageStatistics"]["ns"] / r["BM_ImageStatisticsFloor"]["ns"],
        ]

    goals = [
        ("analysis / floor, 64x48, 8 sources, weights (target: FMA build)", "{:.2f}x", lambda v: v <= 1.5),
        ("direct / analysis, 64x48, 8 sources", "{:.1f}x", lambda v: v >= 20),
        ("rebuild_weight_map, 10 sources, step 0.005", "{:.0f} us", lambda v: v < 1000),
        ("overlay evaluation per frame", "{:.2f} us", lambda v: v < 2),
        ("host replay / parse alone (host decoder), 32x24", "{:.2f}x", lambda v: v <= 1.5),
        ("host replay with / without debug data, 32x24", "{:.2f}x", lambda v: v <= 1.5),
        ("tune candidate on 64 stills / its floor (map rebuild and analyses)", "{:.2f}x", lambda v: v <= 1.5),
        ("reading output lines for score / the host writing them (bytes/s)", "{:.0f}x", lambda v: v >= 1),
        ("frame lines decoded per second, 32x32 statistics, new / tree decoder", "{:.1f}x", lambda v: v >= 5),
        ("image statistics / floor, 12 MP", "{:.2f}x", lambda v: v <= 2),
    ]
    measured = [targets(runs) for runs in builds]
    rows = []
    for i, (goal, shown, met) in enumerate(goals):
        rows.append([goal] + [shown.format(m[i]) + (" met" if met(m[i]) else " missed") for m in measured])
    if real_frames_path:
        with open(real_frames_path) as f:
            real = json.load(f)
        # One run of the release build's host; the same figure stands in both columns.
        for label, figure, limit in (
                ("AWB, no debug data / node JSON.parse", "ratio", 1.5),
                ("AWB, with / without debug data", "debug_ratio", 1.5),
                ("its output line, no debug data / node JSON.stringify", "line_text_ratio", 2.0)):
            cell = "{:.2f}x{}".format(real[figure], " met" if real[figure] <= limit else " missed")
            rows.append([f"host replay of {real['lines']} 32x32 frames, {label} ({real['source']})", cell, cell])
    table("Targets", ["target"] + cols, rows)

    if real_frames_path:
        table(f"Host replay of {real['lines']} 32x32 statistics frames through an AWB, debug data off"
              f" ({real['source']}, release host, median processor time of runs)", ["figure", "value"], [
            ["host replay, cycles/s (start-up subtracted)", f"{real['host_cycles_per_second']:.0f}"],
            ["node JSON.parse of the same lines, lines/s", f"{real['node_lines_per_second']:.0f}"],
            ["host / JSON.parse (time)", f"{real['ratio']:.2f}"],
            ["host replay with debug data, cycles/s (start-up subtracted)", f"{real['debug_cycles_per_second']:.0f}"],
            ["with / without debug data (time)", f"{real['debug_ratio']:.2f}"],
            ["writing an output line without debug data, us", f"{real['host_line_text_us']:.2f}"],
            ["node JSON.stringify of the same object, us", f"{real['node_stringify_us']:.2f}"],
            ["host / JSON.stringify (time)", f"{real['line_text_ratio']:.2f}"],
        ])


if __name__ == "__main__":
    main(*sys.argv[1:4])
