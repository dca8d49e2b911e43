#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors
"""Writes qel-farm's manual page and its bash and zsh completions, made from
qel-farm's own option table (OPTIONS) that its command line and --help use.

Usage: make_docs.py QEL-FARM FOLDER
writes FOLDER/qel-farm.1, FOLDER/completions/qel-farm (bash) and
FOLDER/completions/_qel-farm (zsh). The completions hand what follows "--"
to qel-render's completion.
"""

import importlib.machinery
import importlib.util
import os
import sys


def load_qel_farm(path):
    loader = importlib.machinery.SourceFileLoader("qel_farm", path)
    spec = importlib.util.spec_from_loader("qel_farm", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def roff(text):
    """Text for troff: backslashes and dashes escaped, a leading dot or quote kept from being read as a request."""
    out = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + out if out.startswith((".", "'")) else out


def man_page(farm):
    o = {option.name: option for option in farm.OPTIONS}

    def synopsis_option(name):
        return f"\\fB\\-\\-{roff(name)}\\fR \\fI{roff(o[name].value)}\\fR"

    m = f'.TH QEL-FARM 1 "" "qel-farm {roff(farm.version())}" "User Commands"\n'
    m += ".SH NAME\nqel\\-farm \\- render a qel\\-render animation in chunks on a Dask cluster\n"
    m += (".SH SYNOPSIS\n.B qel\\-farm\n"
          f"[{synopsis_option('scheduler')} | {synopsis_option('workers')}] [{synopsis_option('chunk-size')}] "
          f"[{synopsis_option('qel-render')}] \\fB\\-\\-\\fR \\fIQEL\\-RENDER\\-ARGS\\fR ...\n")
    m += ".SH DESCRIPTION\n" + "\n.PP\n".join(roff(p) for p in farm.DESCRIPTION) + "\n"
    m += ".SH OPTIONS\n"
    for option in farm.OPTIONS:
        m += f".TP\n\\fB\\-\\-{roff(option.name)}\\fR"
        m += f" \\fI{roff(option.value)}\\fR\n" if option.value else "\n"
        m += roff(option.text) + ".\n"
    m += ".SH EXIT STATUS\n" + roff(farm.EXIT_STATUS) + "\n"
    m += (".SH EXAMPLES\n.nf\n"
          "qel\\-farm \\-\\-workers 4 \\-\\- \\-\\-frames 240 \\-\\-outer\\-strength 0:120 in.png 'out_####.png'\n"
          "qel\\-farm \\-\\-scheduler tcp://farm:8786 \\-\\-chunk\\-size 20 \\-\\- shots/shot_####.exr "
          "'out/blur_####.exr'\n.fi\n")
    m += ".SH COPYRIGHT\n.nf\n" + roff(farm.COPYRIGHT) + "\n" + roff(farm.LICENCE) + "\n.fi\n"
    m += ".SH SEE ALSO\n.BR qel\\-render (1)\n"
    return m


def bash_completion(farm):
    words = " ".join(f"--{o.name}" for o in farm.OPTIONS) + " --"
    cases = ""
    for o in farm.OPTIONS:
        if o.complete == "FILE":
            cases += f"        --{o.name}) _qel_farm_files \"$cur\"; return ;;\n"
        elif o.value:
            cases += f"        --{o.name}) return ;;\n"
    # Self-contained: it needs none of the bash-completion package's helpers,
    # but loads qel-render's completion through its loader where there is one.
    # "--name=value" arrives as the words --name, = and value. File names are
    # read one a line, so that names with spaces stay whole.
    return ("# bash completion for qel-farm\n"
            "_qel_farm_files() {\n"
            "    local word=${1#[\\\"\\']}\n"
            "    word=${word//\\\\/}\n"
            "    mapfile -t COMPREPLY < <(compgen -f -- \"$word\")\n"
            "}\n"
            "_qel_farm() {\n"
            "    local i\n"
            "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
            "        if [[ ${COMP_WORDS[i]} == -- ]]; then\n"
            "            # qel-render's arguments: qel-render's completion, on the words after --.\n"
            "            if ! declare -F _qel_render >/dev/null && declare -F __load_completion >/dev/null; then\n"
            "                __load_completion qel-render\n"
            "            fi\n"
            "            if declare -F _qel_render >/dev/null; then\n"
            "                COMP_WORDS=(qel-render \"${COMP_WORDS[@]:i+1}\")\n"
            "                COMP_CWORD=$((COMP_CWORD - i))\n"
            "                _qel_render\n"
            "            else\n"
            "                _qel_farm_files \"${COMP_WORDS[COMP_CWORD]}\"\n"
            "            fi\n"
            "            return\n"
            "        fi\n"
            "    done\n"
            "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
            "    if [[ $cur == = ]]; then cur=; fi\n"
            "    if [[ $prev == = ]]; then prev=${COMP_WORDS[COMP_CWORD-2]}; fi\n"
            "    case $prev in\n" + cases +
            "    esac\n"
            f"    mapfile -t COMPREPLY < <(compgen -W '{words}' -- \"$cur\")\n"
            "}\n"
            "complete -o filenames -F _qel_farm qel-farm\n")


def zsh_completion(farm):
    specs = []
    for o in farm.OPTIONS:
        text = "".join(" " if c in "[]':" else c for c in o.text.split(" (")[0])
        spec = f"    '--{o.name}" + ("=" if o.value else "") + f"[{text}]"
        if o.complete == "FILE":
            spec += ":file:_files"
        elif o.value:
            spec += ":value: "
        specs.append(spec + "'")
    # What follows "--" goes to qel-render's completion, as if it were its
    # command line.
    return ("#compdef qel-farm\n# zsh completion for qel-farm\n"
            "local dashes=${words[(i)--]}\n"
            "if (( dashes < CURRENT )); then\n"
            "    words=(qel-render \"${(@)words[dashes+1,-1]}\")\n"
            "    (( CURRENT -= dashes - 1 ))\n"
            "    _qel-render\n"
            "    return\n"
            "fi\n"
            "_arguments -s \\\n" + " \\\n".join(specs) + "\n")


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: make_docs.py QEL-FARM FOLDER\n")
        return 2
    farm = load_qel_farm(argv[1])
    folder = argv[2]
    os.makedirs(os.path.join(folder, "completions"), exist_ok=True)
    for name, text in (("qel-farm.1", man_page(farm)), ("completions/qel-farm", bash_completion(farm)),
                       ("completions/_qel-farm", zsh_completion(farm))):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
