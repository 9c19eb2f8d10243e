#!/usr/bin/env python3
"""Scores a tuning on a labelled set of stills per grid, sensor and group; prints Markdown tables.

Usage: scripts/accuracy_tables.py SET_DIR [--host PATH] [--pipeline NAME]

SET_DIR holds <grid>/<sensor>/{pipeline.json,stills.jsonl}. Each sensor is run as stills
(lumenta-host run --stills), one run per core at a time, and scored with lumenta-host score
--json --by group; the tables give the estimate's and the camera's own angular error and
the estimate's error in mired.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import subprocess
import sys
import tempfile


def run_sensor(host, folder, pipeline_name, scratch):
    """The output file of one sensor's stills."""
    out = pathlib.Path(scratch) / f"{folder.parent.name}-{folder.name}.jsonl"
    pstore = pathlib.Path(scratch) / f"{folder.parent.name}-{folder.name}-pstore"
    subprocess.run([host, "run", str(folder / pipeline_name), "--frames", str(folder / "stills.jsonl"), "--stills",
                    "--no-debug-data", "--out", str(out), "--pstore", str(pstore)],
                   check=True, stdout=subprocess.DEVNULL)
    return out


def score(host, out):
    scored = subprocess.run([host, "score", str(out), "--by", "group", "--json"], check=True, capture_output=True,
                            text=True)
    return json.loads(scored.stdout)


def all_sensors_file(outputs, scratch, grid):
    """The output lines of every sensor of a grid in one file, scored together."""
    joined = pathlib.Path(scratch) / f"{grid}-all.jsonl"
    with open(joined, "wb") as target:
        for out in outputs:
            target.write(out.read_bytes())
    return joined


def figure(value, decimals=2):
    return "-" if value is None else f"{value:.{decimals}f}"


def share(value):
    return "-" if value is None else f"{100 * value:.0f}%"


def table_rows(grid, sensor, score):
    rows = []
    for row in score["rows"]:
        estimate, camera, mired = row["angular_error_deg"], row["baseline_deg"], row["mired"]
        rows.append([grid, sensor, row["value"], str(estimate["count"]), figure(estimate["median"]),
                     figure(estimate["mean"]), figure(estimate["p95"]), figure(estimate["worst"]),
                     share(estimate["share_under"]["2"]), figure(camera["median"]), figure(camera["mean"]),
                     figure(mired["median"], 1)])
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("set_dir", type=pathlib.Path)
    parser.add_argument("--host", default=str(pathlib.Path(__file__).resolve().parent.parent / "build/bin/lumenta-host"))
    parser.add_argument("--pipeline", default="pipeline.json", help="the tuning's file name in each sensor folder")
    args = parser.parse_args()
    folders = sorted(p.parent for p in args.set_dir.glob("*/*/stills.jsonl"))
    if not folders:
        sys.exit(f"accuracy_tables: no <grid>/<sensor>/stills.jsonl under {args.set_dir}")
    header = ["grid", "sensor", "group", "n", "median", "mean", "p95", "worst", "<2°", "camera median",
              "camera mean", "median mired"]
    rows = []
    with tempfile.TemporaryDirectory() as scratch, \
            concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        futures = {folder: pool.submit(run_sensor, args.host, folder, args.pipeline, scratch) for folder in folders}
        outputs = {}
        for done, folder in enumerate(folders, 1):
            outputs[folder] = futures[folder].result()
            if sys.stderr.isatty():
                print(f"\raccuracy_tables: {done}/{len(folders)} sensors run", end="", file=sys.stderr)
        if sys.stderr.isatty():
            print(file=sys.stderr)
        for grid in sorted({folder.parent.name for folder in folders}):
            grid_folders = [folder for folder in folders if folder.parent.name == grid]
            for folder in grid_folders:
                rows += table_rows(grid, folder.name, score(args.host, outputs[folder]))
            joined = all_sensors_file([outputs[folder] for folder in grid_folders], scratch, grid)
            rows += table_rows(grid, "all sensors", score(args.host, joined))
    print("| " + " | ".join(header) + " |")
    print("|" + "|".join("---" for _ in header) + "|")
    for row in rows:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
