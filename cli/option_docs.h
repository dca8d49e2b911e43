// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// qel-render's own options, written once, and every text made from them:
// --help, --version, the qel-render(1) man page and the bash and zsh
// completions. The effect's parameters come from what the effect declares
// (ParamTable), so that the texts cannot disagree with each other or with
// the effect.
#pragma once

#include <string>
#include <vector>

struct ParamTable;

struct OptionDoc {
    const char* name;     // without the dashes
    const char* value;    // what it takes, as help shows it ("N", "8|16|32"); "" for a flag
    const char* text;     // what it does: one paragraph, wrapped where it is shown
    const char* choices;  // the values completion offers, space-separated; "" for any, "FILE" for a file
};

struct OptionSection {
    const char* title;  // "Rendering", "Information"
    std::vector<OptionDoc> options;
};

const std::vector<OptionSection>& option_sections();

// The option's entry; null for an effect parameter or an unknown name.
const OptionDoc* find_option_doc(const std::string& name);

std::string help_text(const ParamTable& table);
// --version: the version, the copyright line and the licence line.
std::string version_text(const std::string& version);
std::string man_page(const ParamTable& table, const std::string& version);
std::string bash_completion(const ParamTable& table);
std::string zsh_completion(const ParamTable& table);
