#!/usr/bin/env bash
# Builds the benchmarks in Release without and with the FMA instruction, runs both and prints the table.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
# Short runs, repeated in a random order of the benchmarks (so that a change of the other load
# hits a figure and its floor alike); the table takes the median of the repetitions' processor
# time (cpu_time), since the machine may be shared and wall time would count the other load.
run_flags=(--benchmark_min_time=0.1 --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
           --benchmark_report_aggregates_only=true)

for variant in release fma; do
    dir="build/bench-$variant"
    fma=OFF
    [ "$variant" = fma ] && fma=ON
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DLUMENTA_TESTS=OFF -DLUMENTA_BENCHMARKS=ON -DLUMENTA_FMA="$fma" >/dev/null
    cmake --build "$dir" -j "$jobs" --target algo_benchmarks lumenta-host
done
for variant in release fma; do
    echo "bench: running the $variant build" >&2
    "build/bench-$variant/bin/algo_benchmarks" "${run_flags[@]}" \
        --benchmark_out="build/bench-$variant.json" --benchmark_out_format=json >/dev/null
done
# The host over 3,000 32x32 frame lines against Node's JSON.parse, and its output lines against
# JSON.stringify: real scenes when LUMENTA_REAL_FRAMES names a folder of <sensor>/stills.jsonl,
# else synthetic ones.
echo "bench: replaying 32x32 frame lines against JSON.parse and JSON.stringify" >&2
bench/real_frames_replay.sh build/bench-release/bin/lumenta-host build/bench-release/bin/algo_benchmarks \
    build/bench-real-frames.json
python3 bench/report.py build/bench-release.json build/bench-fma.json build/bench-real-frames.json
