// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/param_table.h"

#include <cctype>
#include <cstdio>

#include "cli/param_options.h"

namespace {

std::string pad(std::string s, size_t width) {
    if (s.size() < width) {
        s.append(width - s.size(), ' ');
    }
    return s;
}

}  // namespace

std::string value_hint(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_SLIDER: return "N";
        case PF_Param_FIX_SLIDER: return (def.u.fd.display_flags & PF_ValueDisplayFlag_PERCENT) ? "PCT" : "F";
        case PF_Param_FLOAT_SLIDER: return "F";
        case PF_Param_ANGLE: return "DEG";
        case PF_Param_POINT: return "X,Y";
        case PF_Param_CHECKBOX: return "on|off";
        case PF_Param_LAYER: return "FILE";
        case PF_Param_POPUP: {
            std::string hint;
            for (std::string choice : popup_choices(def)) {
                for (char& c : choice) {
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                }
                hint += (hint.empty() ? "" : "|") + choice;
            }
            return hint;
        }
        default: return "VALUE";
    }
}

std::string list_params_text(const ParamTable& table) {
    std::string t = pad("index", 6) + pad("id", 4) + pad("option", 19) + pad("label", 28) +
                    pad("type", 13) + pad("range", 22) + "default\n";
    for (const DeclaredParam& p : table.params) {
        const std::string option = option_for_index(p.index);
        std::string label = p.def.param_type == PF_Param_GROUP_END ? "(end of " + p.group + ")"
                                                                   : std::string(p.def.name);
        if (!p.group.empty() && p.def.param_type != PF_Param_GROUP_END) {
            label = "  " + label;  // indented under its group
        }
        char idx[16];
        std::snprintf(idx, sizeof idx, "%5d ", p.index);
        char id[16];
        std::snprintf(id, sizeof id, "%3d ", p.def.uu.id);
        std::string line = std::string(idx) + id +
                           pad(option.empty() ? "" : "--" + option, 19) +
                           pad(label, 28) + pad(type_name(p.def.param_type), 13);
        const bool has_value = p.def.param_type != PF_Param_GROUP_START &&
                               p.def.param_type != PF_Param_GROUP_END;
        if (has_value) {
            line += pad(range_text(p.def), 22) + default_text(p.def);
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        t += line + "\n";
    }
    return t;
}
