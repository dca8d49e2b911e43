// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Writes qel-render's man page or its shell completions, from the option
// table and the effect's declarations that --help is made from.
//
// Usage: qel-make-docs man|bash|zsh > FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli_error.h"
#include "cli/effect_driver.h"
#include "cli/option_docs.h"
#include "host/entry_point.h"

int main(int argc, char** argv) {
    const std::string what = argc == 2 ? argv[1] : "";
    if (what != "man" && what != "bash" && what != "zsh") {
        std::fprintf(stderr, "usage: qel-make-docs man|bash|zsh\n");
        return 2;
    }
    try {
        EffectSession session(entryPointFunc);
        const ParamTable table = start_effect(session, FrameSize{1920, 1080, 1});
        const std::string text = what == "man"    ? man_page(table, QEL_VERSION)
                                 : what == "bash" ? bash_completion(table)
                                                  : zsh_completion(table);
        std::fputs(text.c_str(), stdout);
    } catch (const CliError& e) {
        std::fprintf(stderr, "qel-make-docs: %s\n", e.message.c_str());
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
