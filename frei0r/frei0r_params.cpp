// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "frei0r/frei0r_params.h"

// frei0r.h declares its functions without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>

#include "host/string_table.h"

namespace {

// "Zoom|Rotation" as {"zoom", "rotation"}, the first `count` of them.
std::vector<std::string> lower_case_choices(StringId id, int count) {
    std::vector<std::string> choices;
    std::string all = StringTable(id);
    size_t start = 0;
    while (static_cast<int>(choices.size()) < count) {
        const size_t bar = all.find('|', start);
        std::string choice = all.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        choice.erase(0, choice.find_first_not_of(' '));
        choice.erase(choice.find_last_not_of(' ') + 1);
        std::transform(choice.begin(), choice.end(), choice.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        choices.push_back(choice);
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    return choices;
}

// The label, with the group's where several parameters share it ("Outer
// Blur Strength", "Inner Blur Edge Fade").
std::string explanation_of(const ParamDecl& decl, const ParamDecl* group) {
    std::string label = StringTable(decl.label);
    int sharing = 0;
    for (const ParamDecl& other : kParamDecls) {
        sharing += other.name != nullptr && other.label == decl.label;
    }
    return sharing > 1 && group != nullptr ? std::string(StringTable(group->label)) + " " + label : label;
}

std::vector<Frei0rParam> derive() {
    std::vector<Frei0rParam> params;
    const ParamDecl* group = nullptr;
    for (const ParamDecl& decl : kParamDecls) {
        if (decl.type == PF_Param_GROUP_START) {
            group = &decl;
        } else if (decl.type == PF_Param_GROUP_END) {
            group = nullptr;
        }
        if (decl.name == nullptr || decl.type == PF_Param_LAYER) {
            continue;
        }
        Frei0rParam p;
        p.decl = &decl;
        p.explanation = explanation_of(decl, group);
        p.min = decl.valid_min;
        p.max = decl.valid_max;
        switch (decl.type) {
            case PF_Param_POPUP:
                p.type = F0R_PARAM_STRING;
                // A layer noise type needs the layer a frei0r filter does not have.
                p.choices = lower_case_choices(decl.choices, decl.index == PARAM_NOISE_TYPE ? NOISE_LAYER - 1
                                                                                               : decl.num_choices);
                break;
            case PF_Param_CHECKBOX: p.type = F0R_PARAM_BOOL; break;
            case PF_Param_POINT: p.type = F0R_PARAM_POSITION; break;
            case PF_Param_ANGLE:
                p.type = F0R_PARAM_DOUBLE;
                p.min = 0;
                p.max = 360;
                break;
            default: p.type = F0R_PARAM_DOUBLE; break;
        }
        params.push_back(p);
    }
    return params;
}

}  // namespace

const std::vector<Frei0rParam>& frei0r_params() {
    static const std::vector<Frei0rParam> params = derive();
    return params;
}

double default_fraction(const Frei0rParam& param) {
    if (param.type == F0R_PARAM_POSITION) {
        return param.decl->dephault / 100.0;  // percent of the layer
    }
    if (param.type == F0R_PARAM_BOOL) {
        return param.decl->dephault != 0 ? 1.0 : 0.0;
    }
    if (param.max <= param.min) {
        return 0;
    }
    return (param.decl->dephault - param.min) / (param.max - param.min);
}

double clamped_fraction(const Frei0rParam& param, double fraction) {
    return std::isnan(fraction) ? default_fraction(param) : std::clamp(fraction, 0.0, 1.0);
}

double effect_value(const Frei0rParam& param, double fraction) {
    const double f = clamped_fraction(param, fraction);
    const double value = param.min + f * (param.max - param.min);
    return param.decl->type == PF_Param_SLIDER ? static_cast<double>(std::lround(value)) : value;
}

int choice_value(const Frei0rParam& param, const char* text) {
    if (text == nullptr) {
        return 0;
    }
    for (size_t i = 0; i < param.choices.size(); ++i) {
        if (param.choices[i] == text) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}
