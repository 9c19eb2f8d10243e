#!/usr/bin/env bash
# Checks that the FMA build of the kernels defines nothing but its own functions: an inline
# function emitted there as a weak symbol could be picked by the linker for the baseline code.
set -euo pipefail
library="$1"
member=$(ar t "$library" | grep '_fma\.cpp\.o$')
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$scratch" && ar x "$library" $member)
defined=$(cd "$scratch" && nm -C --defined-only $member)
echo "$defined"
# Global or weak symbols (upper case, or u, v, w) other than the kernels' own functions; local
# ones (a sanitizer's module constructor) are the object's alone.
shared=$(echo "$defined" | awk '$2 ~ /^[A-Zuvw]$/' | grep -v ' T algos::common::fma::' || true)
if [ -n "$shared" ]; then
    echo "the FMA kernels define symbols other than their own functions:"
    echo "$shared"
    exit 1
fi
if ! echo "$defined" | grep -q 'algos::common::fma::weighted_sums'; then
    echo "no FMA kernel in $library"
    exit 1
fi
echo "fma kernel symbols ok"
