#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and runs its lumenta-host from there: the
# host must find its libraries and both plug-ins inside that root.
# Usage: deb_contents_test.sh PACKAGE.deb WORK_DIR
set -euo pipefail
deb=${1:?usage: deb_contents_test.sh PACKAGE.deb WORK_DIR}
root=${2:?usage: deb_contents_test.sh PACKAGE.deb WORK_DIR}/root
# shellcheck source-path=SCRIPTDIR source=../support/expect_types.sh
. "$(dirname "$0")/../support/expect_types.sh"

depends=$(dpkg-deb -f "$deb" Depends)
for library_package in libc6 libstdc++6; do
    grep -q "$library_package" <<<"$depends" || fail "$deb does not depend on $library_package (Depends: $depends)"
done
contents=$(dpkg-deb -c "$deb")
for file in bin/lumenta-host include/lumenta/block.h include/lumenta_algo_tools/log.h \
    cmake/CommonAlgos/CommonAlgosConfig.cmake pkgconfig/lumenta-shared.pc pkgconfig/lumenta-algo-tools.pc \
    liblumenta-shared.so.0 liblumenta-algo-tools.so.0 lumenta/plugins/libcommon-algos.so \
    lumenta/plugins/libscene-algos.so; do
    grep -q "/$file\( \|$\)" <<<"$contents" || fail "$deb lacks $file"
done

rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
host="$root/usr/bin/lumenta-host"
expect_types "$host types" "$host" types
expect_all_types "$host types --all" "$host" types --all

# Without an unpacked plug-in the host must fail: it used the ones inside the root.
for name in libscene-algos.so libcommon-algos.so; do
    plugin=$(find "$root" -name "$name")
    mv "$plugin" "$plugin.moved"
    if env -u LD_LIBRARY_PATH "$host" types --all >/dev/null 2>&1; then
        fail "$host types --all still works without $plugin"
    fi
done
echo "package ok"
