#!/usr/bin/env bash
# Installs the build into a scratch prefix, moves the installed tree, and uses it from there:
# its lumenta-host, the CMake consumer project beside this script, and a pkg-config build.
# Usage: consumer_test.sh BUILD_DIR WORK_DIR CXX [CXXFLAGS]
set -euo pipefail
build=${1:?usage: consumer_test.sh BUILD_DIR WORK_DIR CXX [CXXFLAGS]}
work=${2:?usage: consumer_test.sh BUILD_DIR WORK_DIR CXX [CXXFLAGS]}
cxx=${3:?usage: consumer_test.sh BUILD_DIR WORK_DIR CXX [CXXFLAGS]}
cxxflags=${4:-}
source_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=../support/expect_types.sh
. "$source_dir/../support/expect_types.sh"

rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/installed" >/dev/null
# Only paths relative to the tree may remain: the moved tree is used from now on.
mv "$work/installed" "$work/prefix"
prefix="$work/prefix"

for binary in "$prefix"/bin/* $(find "$prefix" -name '*.so*' -type f); do
    runpath=$(readelf -d "$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    case "$runpath" in
        "\$ORIGIN"*) ;;
        *) fail "$binary has RUNPATH \"$runpath\", not one relative to itself" ;;
    esac
done
expect_types "the installed lumenta-host" "$prefix/bin/lumenta-host" types

cmake -S "$source_dir" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="$cxxflags" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
expect_types "the CMake consumer" "$work/cmake-build/list_types"

pc_dir=$(dirname "$(find "$prefix" -name lumenta-algo-tools.pc)")
pc() { PKG_CONFIG_PATH="$pc_dir" pkg-config "$@"; }
plugin=$(pc --variable=plugin lumenta-shared)
[ -f "$plugin" ] || fail "pkg-config's plug-in $plugin does not exist"
# shellcheck disable=SC2046,SC2086 # the flags are lists of words
"$cxx" -std=c++17 $cxxflags $(pc --cflags lumenta-algo-tools) -DPLUGIN_PATH="\"$plugin\"" \
    "$source_dir/list_types.cpp" -o "$work/list_types_pkgconfig" $(pc --libs lumenta-algo-tools) \
    -Wl,-rpath,"$(pc --variable=libdir lumenta-algo-tools)"
expect_types "the pkg-config consumer" "$work/list_types_pkgconfig"
expect_debian_conventions "$prefix"
echo "consumer ok"
