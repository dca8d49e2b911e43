#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
# The manual pages and the shell completions of qel-render and qel-farm, as
# the build writes them:
#  - man -l renders each page with no warning, with its sections;
#  - the bash completions complete options, option values and file names
#    (names with spaces stay whole, typed plain, escaped or quoted), and
#    qel-farm's hands what follows its "--" to qel-render's;
#  - both completions offer every option qel-farm --help lists (the zsh ones
#    are checked for syntax and content where zsh is installed).
#
#   bash test_shell_docs.sh CLI_BUILD_FOLDER FARM_BUILD_FOLDER
set -euo pipefail
cli=$1
farm=$2
failures=0
fail() {
    echo "shell_docs: $*" >&2
    failures=$((failures + 1))
}

echo "== manual pages"
for page in "$cli/qel-render.1" "$farm/qel-farm.1"; do
    [ -f "$page" ] || { fail "no $page"; continue; }
    warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
        fail "man -l $page failed"
    [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -E UTF-8 -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" COPYRIGHT "SEE ALSO"; do
        grep -qx "$section" <<<"$text" || fail "$page has no section $section"
    done
    grep -q "Licence Apache-2.0: Apache License, Version 2.0" <<<"$text" || fail "$page does not name the licence"
done
grep -q "qel-farm(1)" <<<"$(MANWIDTH=80 man -l "$cli/qel-render.1" 2>/dev/null)" ||
    fail "qel-render(1) does not refer to qel-farm(1)"

echo "== bash completions"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
touch "$work/files/my file.png" "$work/files/my other.png" "$work/files/plain.png"
# (the words of the command line, the last being completed, | between words;
#  the words offered, sorted, | between them)
cases=(
    "qel-render|my f"                                  "my file.png"
    "qel-render|--outer-strength|5|my\\ o"             "my other.png"
    "qel-render|\"my f"                                "my file.png"
    "qel-render|'my"                                   "my file.png|my other.png"
    "qel-render|--depth|"                              "16|32|8"
    "qel-render|--depth|=|"                            "16|32|8"
    "qel-render|--outer-str"                           "--outer-strength"
    "qel-render|--memory-limit|"                       ""
    "qel-farm|--w"                                     "--workers"
    "qel-farm|--qel-render|my f"                       "my file.png"
    "qel-farm|--workers|"                              ""
    "qel-farm|--workers|2|--|--outer-str"              "--outer-strength"
    "qel-farm|--|--depth|1"                            "16"
    "qel-farm|--chunk-size|4|--|--frames|9|my\\ f"     "my file.png"
)
for ((c = 0; c < ${#cases[@]}; c += 2)); do
    line=${cases[c]}
    expected=${cases[c + 1]}
    got=$(cd "$work/files" && bash --norc --noprofile -c '
        set -u
        source "$1"; source "$2"
        IFS="|" read -r -a COMP_WORDS <<<"$3"
        [[ $3 == *"|" ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        if [[ ${COMP_WORDS[0]} == qel-farm ]]; then _qel_farm; else _qel_render; fi
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd "|"
    ' _ "$cli/completions/qel-render" "$farm/completions/qel-farm" "$line") ||
        { fail "the completion of '$line' failed"; continue; }
    [ "$got" = "$expected" ] || fail "completing '$line' offers '$got', not '$expected'"
done

echo "== qel-farm's options in both completions"
options=$("$cli/qel-farm" --help | sed -n 's/^  --\([a-z-]*\).*/\1/p')
[ "$(wc -l <<<"$options")" -ge 5 ] || fail "qel-farm --help lists only: $options"
offered=$(cd "$work" && bash --norc --noprofile -c '
    source "$1"; COMP_WORDS=(qel-farm --); COMP_CWORD=1; _qel_farm; printf "%s\n" "${COMPREPLY[@]}"
' _ "$farm/completions/qel-farm")
for name in $options; do
    grep -qx -- "--$name" <<<"$offered" || fail "the bash completion of qel-farm does not offer --$name"
    grep -qF -- "'--$name" "$farm/completions/_qel-farm" ||
        fail "the zsh completion of qel-farm does not offer --$name"
done
if command -v zsh >/dev/null; then
    for file in "$cli/completions/_qel-render" "$farm/completions/_qel-farm"; do
        zsh -n "$file" || fail "$file is not valid zsh"
    done
else
    echo "shell_docs: no zsh here: the zsh completions' syntax is not checked"
fi

[ "$failures" = 0 ] || { echo "shell_docs: $failures failures" >&2; exit 1; }
echo "shell_docs: both manual pages and all completions as expected"
