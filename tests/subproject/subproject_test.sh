#!/usr/bin/env bash
# Builds the project's sources as part of the consumer project beside this script, with
# aggressive floating-point flags of the consumer's own and without GoogleTest, then checks
# that its plug-in loads and that the demo pipeline, run on that plug-in and the platform
# libraries built with the consumer's flags, writes the same output lines as the reference
# host's own demo. The reference host drives both runs: the flags under test are those of the
# code a consumer builds into its camera, the plug-in and the platform libraries.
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
# Only what the check runs: the type lister with the plug-in and the platform libraries.
cmake --build "$work/build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target list_types >/dev/null

expect_types "list_types" "$work/build/list_types"

plugin=$(cat "$work/build/plugin_path.txt")
platform_dir=$(cat "$work/build/platform_dir.txt")
(cd "$work" && "$reference_host" demo --out-dir reference >/dev/null) || fail "the reference demo failed"
# The demo's pipeline on the plug-in built here; the search path puts the platform libraries
# built here before the reference host's own.
sed "1s|^{\$|{ \"plugins\": [\"$plugin\"],|" "$work/reference/demo-pipeline.json" >"$work/subproject-pipeline.json"
grep -q "\"plugins\": \[\"$plugin\"\]" "$work/subproject-pipeline.json" ||
    fail "the demo pipeline does not start with a line \"{\" to name the plug-in after"
loaded=$(LD_LIBRARY_PATH="$platform_dir" ldd "$reference_host" | sed -n 's/.*liblumenta-shared[^ ]* => \([^ ]*\).*/\1/p')
[ "$(dirname "$loaded")" = "$platform_dir" ] || fail "the host would load the platform library $loaded, not the one built here"
(cd "$work" && LD_LIBRARY_PATH="$platform_dir" "$reference_host" run subproject-pipeline.json \
    --out subproject-output.jsonl --temp-pstore 2>/dev/null) || fail "the demo pipeline on the subproject's plug-in failed"
cmp "$work/reference/output.jsonl" "$work/subproject-output.jsonl" ||
    fail "output.jsonl differs with the consumer's flags \"$consumer_flags\""
echo "subproject ok"
