#!/usr/bin/env bash
# Writes the man pages of lumenta-host, one for the program and one per command, from its
# --help texts with help2man, gzipped as Debian installs them.
# Usage: man_pages.sh LUMENTA_HOST OUT_DIR VERSION
set -euo pipefail
host=${1:?usage: man_pages.sh LUMENTA_HOST OUT_DIR VERSION}
out=${2:?usage: man_pages.sh LUMENTA_HOST OUT_DIR VERSION}
version=${3:?usage: man_pages.sh LUMENTA_HOST OUT_DIR VERSION}
host=$(cd "$(dirname "$host")" && pwd)/$(basename "$host")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
rm -f "$out"/lumenta-host*.1.gz

# The commands and their one-line descriptions, as the program's help lists them.
"$host" --help | awk '/^commands:/ { listed = 1; next } listed && /^  [a-z]/ { print } listed && /^$/ { exit }' \
    >"$work/commands"
[ -s "$work/commands" ] || { echo "man_pages.sh: $host --help lists no commands" >&2; exit 1; }

see_also=""
while read -r command description; do
    see_also+="${see_also:+,\n}.BR lumenta-host-$command (1)"
done <"$work/commands"

page() { # NAME DESCRIPTION PROGRAM INCLUDE
    help2man --no-info --section=1 --version-string="$version" --name="$2" --include="$4" \
        --output="$work/$1.1" "$3"
    gzip -n -9 -c "$work/$1.1" >"$out/$1.1.gz"
}

printf '[SEE ALSO]\n%b\n' "$see_also" >"$work/main.h2m"
page lumenta-host "run, score, tune and report pipelines of the Lumenta white-balance blocks" "$host" \
    "$work/main.h2m"
printf '[SEE ALSO]\n.BR lumenta-host (1)\n' >"$work/command.h2m"
while read -r command description; do
    # help2man names the page after the program it runs: a wrapper per command.
    wrapper="$work/lumenta-host-$command"
    printf '#!/bin/sh\nexec "%s" %s "$@"\n' "$host" "$command" >"$wrapper"
    chmod +x "$wrapper"
    page "lumenta-host-$command" "$description" "$wrapper" "$work/command.h2m"
done <"$work/commands"
