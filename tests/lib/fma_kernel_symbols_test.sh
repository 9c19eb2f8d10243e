#!/usr/bin/env bash
# Checks that the FMA and AVX2 builds of the kernels define nothing but their own functions: an
# inline function emitted there as a weak symbol could be picked by the linker for the baseline
# code, which would then need the processor's FMA or AVX2.
set -euo pipefail
library="$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for build in fma avx2; do
    member=$(ar t "$library" | grep "_$build\.cpp\.o$")
    (cd "$scratch" && ar x "$library" $member)
    defined=$(cd "$scratch" && nm -C --defined-only $member)
    echo "$defined"
    # Global or weak symbols (upper case, or u, v, w) other than the kernels' own functions; local
    # ones (a sanitizer's module constructor) are the object's alone.
    shared=$(echo "$defined" | awk '$2 ~ /^[A-Zuvw]$/' | grep -v " T algos::common::$build::" || true)
    if [ -n "$shared" ]; then
        echo "the $build kernels define symbols other than their own functions:"
        echo "$shared"
        exit 1
    fi
    if ! echo "$defined" | grep -q "algos::common::$build::weighted_sums"; then
        echo "no $build kernel in $library"
        exit 1
    fi
done
echo "fma and avx2 kernel symbols ok"
