#!/usr/bin/env bash
# Times the host replaying 3,000 32x32 statistics frames through an AWB against Node's JSON.parse of the same lines.
# Usage: bench/real_frames_replay.sh HOST OUT.json. With LUMENTA_REAL_FRAMES=<folder of <sensor>/stills.jsonl and
# pipeline.json> the frames are those real scenes, cycled; without it, the host's synthetic scene on a 32x32 grid.
set -euo pipefail

host="$1"
out="$2"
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

# Best wall time of several runs of the host over a frames file, in seconds.
best_run() {
    python3 - "$host" "$work/pipeline.json" "$1" "$runs" <<'EOF'
import subprocess, sys, time
host, pipeline, frames, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
best = None
for _ in range(runs):
    start = time.perf_counter()
    subprocess.run([host, "run", pipeline, "--frames", frames, "--out", "-", "--temp-pstore", "--no-debug-data"],
                   stdout=subprocess.DEVNULL, check=True)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(best)
EOF
}
full_seconds="$(best_run "$work/frames.jsonl")"
short_seconds="$(best_run "$work/short.jsonl")"

# Node: reading the file and parsing every line, best of several passes in one process.
node_lines_per_second="$(node -e '
const fs = require("fs");
let best = Infinity, count = 0;
for (let pass = 0; pass < '"$runs"'; ++pass) {
    const start = process.hrtime.bigint();
    const lines = fs.readFileSync(process.argv[1], "utf8").split("\n");
    count = 0;
    for (const line of lines) if (line.length) { JSON.parse(line); ++count; }
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e9);
}
console.log(count / best);
' "$work/frames.jsonl")"

python3 - "$out" "$source_name" "$lines" "$short" "$full_seconds" "$short_seconds" "$node_lines_per_second" <<'EOF'
import json, sys
out, source, lines, short, full, brief, node = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), \
    float(sys.argv[5]), float(sys.argv[6]), float(sys.argv[7])
# Start-up (loading the plug-in, building the pipeline) cancels out between the long and the short run.
host_cycles_per_second = (lines - short) / (full - brief)
figures = {"source": source, "lines": lines, "host_seconds": full, "short_run_seconds": brief,
           "host_cycles_per_second": host_cycles_per_second, "node_lines_per_second": node,
           "ratio": node / host_cycles_per_second}
with open(out, "w") as f:
    json.dump(figures, f, indent=1)
print(f"real frames replay ({source}): host {host_cycles_per_second:.0f} cycles/s, "
      f"node JSON.parse {node:.0f} lines/s, ratio {figures['ratio']:.2f}", file=sys.stderr)
EOF
