#!/usr/bin/env bash
# Installs the Debian packages a make target needs; does nothing when all are present.
# Usage: scripts/setup.sh [demo|build|install|test|sanitize|bench|fuzz|package|all] (default: all)
set -euo pipefail

# One list per purpose; each target takes the build list and the lists of its purposes.
declare -A packages=(
    [build]="cmake g++ make pkg-config help2man nlohmann-json3-dev libsimdjson-dev libraw-dev libtiff-dev libpng-dev libnlopt-cxx-dev"
    [test]="libgtest-dev libgmock-dev libbenchmark-dev dpkg-dev file python3 chromium"
    [bench]="libbenchmark-dev python3 nodejs"
    [package]="dpkg-dev file"
    [fuzz]="clang"
)

target=${1:-all}
case "$target" in
    demo | build | install) purposes=() ;;
    test | sanitize) purposes=(test) ;;
    bench) purposes=(bench) ;;
    fuzz) purposes=(fuzz) ;;
    package) purposes=(package) ;;
    all) purposes=(test bench package fuzz) ;;
    *)
        echo "setup: unknown target \"$target\" (demo, build, install, test, sanitize, bench, fuzz, package, all)" >&2
        exit 2
        ;;
esac

if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
else
    sudo_cmd=(sudo)
fi
apt_updated=false

# Installs those of the named packages that are missing.
install_missing() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return
    fi
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ "$apt_updated" = false ]; then
        "${sudo_cmd[@]}" apt-get update
        apt_updated=true
    fi
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# The libFuzzer runtime of the clang that is installed, unless that clang links fuzz targets already.
install_fuzz_runtime() {
    local probe='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
    if clang++ -x c++ -fsanitize=fuzzer,address,undefined - -o /dev/null <<<"$probe" 2>/dev/null; then
        return
    fi
    local major
    major=$(clang++ -dumpversion | cut -d. -f1)
    install_missing "libclang-rt-$major-dev"
}

read -ra wanted <<<"${packages[build]}"
for purpose in "${purposes[@]}"; do
    read -ra listed <<<"${packages[$purpose]}"
    wanted+=("${listed[@]}")
done
install_missing "${wanted[@]}"
for purpose in "${purposes[@]}"; do
    if [ "$purpose" = fuzz ]; then
        install_fuzz_runtime
    fi
done
