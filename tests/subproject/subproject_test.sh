#!/usr/bin/env bash
# Builds the project's sources as part of the consumer project beside this script, with
# aggressive floating-point flags of the consumer's own and without GoogleTest, then checks
# that its plug-in loads and that its demo writes the same output lines as the reference host.
# Usage: subproject_test.sh SOURCE_DIR WORK_DIR REFERENCE_HOST CXX
set -euo pipefail
usage="usage: subproject_test.sh SOURCE_DIR WORK_DIR REFERENCE_HOST CXX"
source_dir=${1:?$usage}
work=${2:?$usage}
reference_host=${3:?$usage}
cxx=${4:?$usage}
consumer_dir=$(cd "$(dirname "$0")" && pwd)
consumer_flags="-O3 -march=native -ffast-math"
# shellcheck source-path=SCRIPTDIR source=../support/expect_types.sh
. "$consumer_dir/../support/expect_types.sh"

rm -rf "$work"
mkdir -p "$work"
cmake -S "$consumer_dir" -B "$work/build" -DCOMMON_ALGOS_SOURCE_DIR="$source_dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$consumer_flags" >/dev/null
if grep -Eq '^(GTest|benchmark)_DIR' "$work/build/CMakeCache.txt"; then
    fail "the subproject looked for GoogleTest or Google Benchmark"
fi
# Only what the check runs: the host with its plug-in, and the type lister.
cmake --build "$work/build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target list_types lumenta-host >/dev/null

expect_types "list_types" "$work/build/list_types"

host=$(cat "$work/build/host_path.txt")
for run in reference subproject; do
    mkdir -p "$work/$run"
done
(cd "$work/reference" && "$reference_host" demo --out-dir out >/dev/null) || fail "the reference demo failed"
(cd "$work/subproject" && "$host" demo --out-dir out >/dev/null) || fail "the subproject's demo failed"
for file in output.jsonl frames.jsonl overlay.txt; do
    cmp "$work/reference/out/$file" "$work/subproject/out/$file" ||
        fail "$file differs with the consumer's flags \"$consumer_flags\""
done
echo "subproject ok"
