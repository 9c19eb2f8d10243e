# Shell helpers of the install, package and subproject tests.
# shellcheck shell=bash

fail() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# The block types of libcommon-algos.so in registration order, and of libscene-algos.so.
common_types=$'AWB\nDebugOverlayCommon\nRuntimeFileWriter\nSensorOutputAdapter'
scene_types=LuxModeSwitch

# Runs the command (after WHAT and EXPECTED) without LD_LIBRARY_PATH and fails unless it prints
# exactly EXPECTED.
expect_output() {
    local what=$1 expected=$2
    shift 2
    local printed
    printed=$(env -u LD_LIBRARY_PATH "$@") || fail "$what failed"
    [ "$printed" = "$expected" ] || fail "$what printed: $printed"
}

# Fails unless the command prints the first plug-in's four block types in registration order.
expect_types() {
    local what=$1
    shift
    expect_output "$what" "$common_types" "$@"
}

# Fails unless the command prints the types of both plug-ins, the first plug-in's first.
expect_all_types() {
    local what=$1
    shift
    expect_output "$what" "$common_types"$'\n'"$scene_types" "$@"
}
