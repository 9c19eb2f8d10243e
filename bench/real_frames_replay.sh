#!/usr/bin/env bash
# Times the host replaying 3,000 32x32 statistics frames through an AWB, with and without debug data, against
# Node's JSON.parse of the same lines, and the writing of its output lines against Node's JSON.stringify.
# Usage: bench/real_frames_replay.sh HOST BENCHMARKS OUT.json (BENCHMARKS: the algo_benchmarks program, which
# times the writing of the output lines). With LUMENTA_REAL_FRAMES=<folder of <sensor>/stills.jsonl and
# pipeline.json> the frames are those real scenes, cycled; without it, the host's synthetic scene on a 32x32 grid.
set -euo pipefail

host="$1"
benchmarks="$2"
out="$3"
lines=3000
short=30
runs=5
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ -n "${LUMENTA_REAL_FRAMES:-}" ]; then
    source_name="real scenes from $LUMENTA_REAL_FRAMES"
    python3 - "$LUMENTA_REAL_FRAMES" "$work" "$lines" <<'EOF'
import glob, os, sys
folder, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = sorted(glob.glob(os.path.join(folder, "*", "stills.jsonl")))
if not files:
    sys.exit(f"no */stills.jsonl below {folder}")
first, scenes = None, []
for path in files:
    with open(path) as f:
        text = f.read().splitlines()
    first = first or text[0]
    scenes += [line for line in text[1:] if line.strip()]
with open(os.path.join(os.path.dirname(files[0]), "pipeline.json")) as f:
    pipeline = f.read()
with open(os.path.join(work, "pipeline.json"), "w") as f:
    f.write(pipeline)
with open(os.path.join(work, "frames.jsonl"), "w") as f:
    f.write(first + "\n")
    for i in range(count):
        f.write(scenes[i % len(scenes)] + "\n")
EOF
else
    source_name="synthetic scene, 32x32 grid"
    # The demo's AWB configuration, alone in a pipeline whose source is the synthetic scene.
    "$host" demo --out-dir "$work/demo" >/dev/null
    python3 - "$work" "$lines" <<'EOF'
import json, os, sys
work, count = sys.argv[1], int(sys.argv[2])
with open(os.path.join(work, "demo", "replay-pipeline.json")) as f:
    demo = json.load(f)
awb = next(b for b in demo["blocks"] if b["type"] == "AWB")
pipeline = {"blocks": [{"name": "awb", "type": "AWB", "config": awb["config"]}]}
with open(os.path.join(work, "pipeline.json"), "w") as f:
    json.dump(pipeline, f, indent=1)
pipeline["source"] = {"type": "synthetic", "grid": [32, 32], "cycles": count + 1, "sensor_port": None,
                      "time_ports": ["awb.frame_time_in"]}
with open(os.path.join(work, "synthetic.json"), "w") as f:
    json.dump(pipeline, f, indent=1)
EOF
    "$host" run "$work/synthetic.json" --out - --temp-pstore --no-debug-data --record "$work/frames.jsonl" >/dev/null
fi
head -n $((short + 1)) "$work/frames.jsonl" >"$work/short.jsonl"

# Median processor time (user + system) of several runs of the host over a frames file, in
# seconds; the machine is shared, so wall time would measure the other load as well.
cpu_run() {
    python3 - "$host" "$work/pipeline.json" "$1" "$runs" "$2" <<'EOF'
import resource, statistics, subprocess, sys
host, pipeline, frames, runs, debug = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
command = [host, "run", pipeline, "--frames", frames, "--out", "-", "--temp-pstore"]
if debug == "off":
    command.append("--no-debug-data")
times = []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    times.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
print(statistics.median(times))
EOF
}
full_seconds="$(cpu_run "$work/frames.jsonl" off)"
short_seconds="$(cpu_run "$work/short.jsonl" off)"
debug_full_seconds="$(cpu_run "$work/frames.jsonl" on)"
debug_short_seconds="$(cpu_run "$work/short.jsonl" on)"

# The output lines of the run without debug data, for writing them against JSON.stringify.
"$host" run "$work/pipeline.json" --frames "$work/frames.jsonl" --out "$work/output.jsonl" --temp-pstore \
    --no-debug-data >/dev/null

# Node, median processor time of several passes in one process: reading the frames file and
# parsing every line; JSON.stringify of every parsed output line.
node_figures="$(node -e '
const fs = require("fs");
const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
const cpu = (work) => { const start = process.cpuUsage(); work(); const used = process.cpuUsage(start); return (used.user + used.system) / 1e6; };
let count = 0;
const parse = [];
for (let pass = 0; pass < '"$runs"'; ++pass) {
    parse.push(cpu(() => {
        const lines = fs.readFileSync(process.argv[1], "utf8").split("\n");
        count = 0;
        for (const line of lines) if (line.length) { JSON.parse(line); ++count; }
    }));
}
const objects = fs.readFileSync(process.argv[2], "utf8").split("\n").filter((l) => l.length).map((l) => JSON.parse(l));
const stringify = [];
let bytes = 0;
for (let pass = 0; pass < 5 * '"$runs"'; ++pass) {
    stringify.push(cpu(() => { for (const object of objects) bytes += JSON.stringify(object).length; }));
}
console.log(count / median(parse), median(stringify) / objects.length);
' "$work/frames.jsonl" "$work/output.jsonl")"
read -r node_lines_per_second node_stringify_seconds <<<"$node_figures"

# The host writing the same output lines (Google Benchmark, processor time, median).
LUMENTA_OUTPUT_LINES="$work/output.jsonl" "$benchmarks" --benchmark_filter='^BM_OutputLineText$' \
    --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_out="$work/line-text.json" --benchmark_out_format=json >/dev/null

python3 - "$out" "$source_name" "$lines" "$short" "$full_seconds" "$short_seconds" "$node_lines_per_second" \
    "$debug_full_seconds" "$debug_short_seconds" "$node_stringify_seconds" "$work/line-text.json" <<'EOF'
import json, sys
out, source, lines, short = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
full, brief, node, debug_full, debug_brief, stringify = (float(v) for v in sys.argv[5:11])
with open(sys.argv[11]) as f:
    line_text = next(b for b in json.load(f)["benchmarks"] if b.get("aggregate_name") == "median")
to_seconds = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[line_text["time_unit"]]
host_line_seconds = line_text["cpu_time"] * to_seconds / line_text["lines"]
# Start-up (loading the plug-in, building the pipeline) cancels out between the long and the short run.
host_cycles_per_second = (lines - short) / (full - brief)
debug_cycles_per_second = (lines - short) / (debug_full - debug_brief)
figures = {"source": source, "lines": lines, "host_seconds": full, "short_run_seconds": brief,
           "host_cycles_per_second": host_cycles_per_second, "node_lines_per_second": node,
           "ratio": node / host_cycles_per_second,
           "debug_cycles_per_second": debug_cycles_per_second,
           "debug_ratio": host_cycles_per_second / debug_cycles_per_second,
           "host_line_text_us": host_line_seconds * 1e6, "node_stringify_us": stringify * 1e6,
           "line_text_ratio": host_line_seconds / stringify}
with open(out, "w") as f:
    json.dump(figures, f, indent=1)
print(f"real frames replay ({source}): host {host_cycles_per_second:.0f} cycles/s without debug data, "
      f"{debug_cycles_per_second:.0f} with; node JSON.parse {node:.0f} lines/s; output line "
      f"{host_line_seconds * 1e6:.2f} us against JSON.stringify {stringify * 1e6:.2f} us", file=sys.stderr)
EOF
