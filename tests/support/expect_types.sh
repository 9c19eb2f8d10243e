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

# Fails unless the tree below PREFIX has what a Debian user expects of the host: a man page per
# command that man finds, bash completion of commands and options, the copyright file in
# Debian's format, and a README whose relative links reach files beside it.
expect_debian_conventions() {
    local prefix=$1 host=$1/bin/lumenta-host command page completions doc link
    local commands
    commands=$(env -u LD_LIBRARY_PATH "$host" --help | awk '/^commands:/ { l = 1; next } l && /^  [a-z]/ { print $1 } l && /^$/ { exit }')
    [ -n "$commands" ] || fail "$host --help lists no commands"
    for command in "" $commands; do
        page=$(MANPAGER=cat MANWIDTH=100 man -M "$prefix/share/man" "lumenta-host${command:+-$command}" 2>&1) ||
            fail "man lumenta-host${command:+-$command} failed: $page"
        # man justifies its lines: spaces of any number between the words.
        tr -s ' \n' '  ' <<<"$page" | grep -q "usage: lumenta-host $command" ||
            fail "man lumenta-host${command:+-$command} lacks the usage: $page"
    done
    page=$(MANPAGER=cat MANWIDTH=100 man -M "$prefix/share/man" lumenta-host-run)
    grep -q -- "--stills" <<<"$page" || fail "man lumenta-host-run does not describe --stills"

    completions=$(env -u LD_LIBRARY_PATH PATH="$prefix/bin:$PATH" bash -c '
        . "$1/share/bash-completion/completions/lumenta-host"
        COMP_WORDS=(lumenta-host ru); COMP_CWORD=1; _lumenta_host; echo "${COMPREPLY[*]}"
        COMP_WORDS=(lumenta-host run --st); COMP_CWORD=2; _lumenta_host; echo "${COMPREPLY[*]}"
        COMP_WORDS=(lumenta-host report --c); COMP_CWORD=2; _lumenta_host; echo "${COMPREPLY[*]}"' _ "$prefix")
    [ "$completions" = $'run\n--stills --strict\n--curve --cycle' ] || fail "the bash completion offers: $completions"

    doc=$(dirname "$(ls "$prefix"/share/doc/*/README.md)")
    [ "$(head -1 "$doc/copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "$doc/copyright is not in Debian's machine-readable format"
    grep -q "^License: BSD-3-Clause$" "$doc/copyright" || fail "$doc/copyright names no licence"
    for link in $(grep -oE '\]\([^)#:]+' "$doc/README.md" | sed 's/^](//'); do
        [ -e "$doc/$link" ] || fail "the installed README links $link, which is not beside it"
    done
}
