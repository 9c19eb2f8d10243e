#!/usr/bin/env bash
# Runs every fuzz target for FUZZ_SECONDS each (default 30, the one place CI's fuzzing time is set),
# FUZZ_JOBS (default: the cores, at most 4) at a time. Fails when any target reports a finding: a crash, a sanitizer report, an
# input slower than FUZZ_TIMEOUT seconds (default 20) or one needing more than FUZZ_RSS_MB of memory.
# New inputs go to a scratch corpus under the build directory; the committed seeds under
# fuzz/corpus/ are only read, unless FUZZ_UPDATE_CORPUS=1 merges the scratch corpus into them.
# Usage: fuzz/run.sh <fuzz build directory> [target ...]
set -euo pipefail

build_dir=${1:?usage: fuzz/run.sh <fuzz build directory> [target ...]}
shift
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-30}
timeout=${FUZZ_TIMEOUT:-20}
rss_mb=${FUZZ_RSS_MB:-2048}
cores=$(nproc)
jobs=${FUZZ_JOBS:-$((cores < 4 ? cores : 4))}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(overlay_template awb_ports block_construction host_parsing score_reading image_files)
fi

run_target() {
    local target=$1
    local work="$build_dir/fuzz-work/$target"
    mkdir -p "$work/corpus" "$work/findings"
    local dict=()
    if [ -f "$fuzz_dir/dict/$target.dict" ]; then
        dict=(-dict="$fuzz_dir/dict/$target.dict")
    fi
    # The first corpus directory receives the new inputs; the committed one is only read.
    if "$build_dir/bin/${target}_fuzz" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss_mb" \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "${dict[@]}" \
        "$work/corpus" "$fuzz_dir/corpus/$target" >"$work/log" 2>&1; then
        echo "fuzz: $target: no finding in ${seconds} s, $(grep -m1 number_of_executed_units "$work/log" | awk '{print $2}') inputs"
    else
        echo "fuzz: $target: FINDING, see $work/log and $work/findings/"
        grep -E 'FINDING|ERROR: |SUMMARY: |==[0-9]+==' "$work/log" | head -n 10 || true
        return 1
    fi
    if [ "${FUZZ_UPDATE_CORPUS:-0}" = 1 ]; then
        "$build_dir/bin/${target}_fuzz" -merge=1 "$fuzz_dir/corpus/$target" "$work/corpus" >>"$work/log" 2>&1
    fi
}

export -f run_target
export build_dir fuzz_dir seconds timeout rss_mb
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target {}'
