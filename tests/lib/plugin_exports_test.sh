#!/usr/bin/env bash
# Checks that the plug-in exports exactly its entry point (unmangled) and the AWB constructor
# (complete and base object), taking the string by value, whatever the standard library's namespace,
# and that the scene plug-in exports its entry point and nothing else.
# Usage: plugin_exports_test.sh libcommon-algos.so libscene-algos.so
set -euo pipefail
plugin="$1"
scene_plugin="$2"
mangled=$(nm -D --defined-only "$plugin" | awk '{print $3}' | sort -u)
ctor='_ZN5algos6common3AWBC[12]E'
if [ "$(grep -c . <<<"$mangled")" != 3 ] || ! grep -qx lib_register_cpp <<<"$mangled" \
    || [ "$(grep -c "^${ctor}" <<<"$mangled")" != 2 ] || [ "$(grep -c '^_ZN5algos6common3AWBC1E' <<<"$mangled")" != 1 ]; then
    echo "unexpected exported symbols of $plugin:"
    echo "$mangled"
    exit 1
fi
std='std::(__[[:alnum:]_]+::)?'
signature="algos::common::AWB::AWB\(${std}basic_string<char, ${std}char_traits<char>, ${std}allocator<char> ?>, Lumenta::BlockConfiguration const&\)"
grep "^${ctor}" <<<"$mangled" | while read -r symbol; do
    if ! c++filt "$symbol" | grep -Eqx "$signature"; then
        echo "unexpected AWB constructor exported by $plugin: $(c++filt "$symbol")"
        exit 1
    fi
done
nm -D --defined-only "$plugin" | grep -q ' T lib_register_cpp$'
scene_exports=$(nm -D --defined-only "$scene_plugin")
if [ "$(awk '{print $2, $3}' <<<"$scene_exports")" != "T lib_register_cpp" ]; then
    echo "unexpected exported symbols of $scene_plugin:"
    echo "$scene_exports"
    exit 1
fi
echo "exports ok"
