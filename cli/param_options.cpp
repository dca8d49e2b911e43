// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/param_options.h"

#include <algorithm>

#include "host/params.h"

std::string option_for_index(int index) {
    const ParamDecl* decl = find_param_decl(index);
    if (decl == nullptr || decl->name == nullptr) {
        return {};
    }
    std::string option = decl->name;
    std::replace(option.begin(), option.end(), '_', '-');
    return option;
}

int index_for_option(std::string_view option) {
    // Only the dashed spelling is an option.
    if (option.find('_') != std::string_view::npos) {
        return 0;
    }
    std::string name(option);
    std::replace(name.begin(), name.end(), '-', '_');
    const ParamDecl* decl = find_param_decl(name);
    return decl != nullptr ? decl->index : 0;
}
