#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and runs its lumenta-host from there: the
# host must find its libraries and its default plug-in inside that root, and its man pages,
# completion and copyright file are where Debian expects them.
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
    doc/lumenta-common-algos/copyright bash-completion/completions/lumenta-host man1/lumenta-host-run.1.gz; do
    grep -q "/$file\( \|$\)" <<<"$contents" || fail "$deb lacks $file"
done

rm -rf "$root"
mkdir -p "$root"
dpkg-deb -x "$deb" "$root"
host="$root/usr/bin/lumenta-host"
expect_types "$host types" "$host" types
expect_debian_conventions "$root/usr"

# Without the unpacked plug-in the host must fail: it used the one inside the root.
plugin=$(find "$root" -name libcommon-algos.so)
mv "$plugin" "$plugin.moved"
if env -u LD_LIBRARY_PATH "$host" types >/dev/null 2>&1; then
    fail "$host types still works without $plugin"
fi
echo "package ok"
