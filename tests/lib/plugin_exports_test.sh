#!/usr/bin/env bash
# Checks that the plug-in exports exactly its entry point (unmangled) and the AWB constructor.
set -euo pipefail
plugin="$1"
exported=$(nm -D --defined-only "$plugin" | awk '{print $3}' | sort -u)
expected=$(printf '%s\n' _ZN5algos6common3AWBC1ENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKN7Lumenta18BlockConfigurationE \
    _ZN5algos6common3AWBC2ENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKN7Lumenta18BlockConfigurationE \
    lib_register_cpp | sort -u)
if [ "$exported" != "$expected" ]; then
    echo "unexpected exported symbols of $plugin:"
    diff <(echo "$expected") <(echo "$exported") || true
    exit 1
fi
nm -D --defined-only "$plugin" | grep -q ' T lib_register_cpp$'
echo "exports ok"
