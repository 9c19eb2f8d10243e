# Shell helpers of the install, package and subproject tests.
# shellcheck shell=bash

fail() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# Runs the command without LD_LIBRARY_PATH and fails unless it prints the plug-in's four
# block types in registration order.
expect_types() {
    local what=$1
    shift
    local types
    types=$(env -u LD_LIBRARY_PATH "$@") || fail "$what failed"
    [ "$types" = $'AWB\nDebugOverlayCommon\nRuntimeFileWriter\nSensorOutputAdapter' ] || fail "$what printed: $types"
}
