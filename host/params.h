// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect's parameters, in index order: the one place where a
// parameter's identifier, type, label, ranges, default and flags are
// written. Parameter setup declares them to the host from here; a host
// learns them from those declarations. `name` is the short name under which
// hosts that address parameters by name (command lines, other plug-in
// interfaces) know a parameter.
#pragma once

#include <iterator>
#include <string_view>

#include "host/string_table.h"
#include "hostapi/param_indices.h"
#include "hostapi/pf_params.h"

// One parameter as declared. Numbers are in the units of its type: whole
// numbers for sliders, popups and checkboxes, percent for fixed sliders,
// degrees for angles, percent of the layer for the point.
struct ParamDecl {
    ParamIndex index;
    const char* name;  // null for group starts and ends
    A_long id;         // what saved projects store; Repeat Border kept 26 when it moved to 11
    PF_ParamType type;
    StringId label;
    double valid_min, valid_max, slider_min, slider_max, dephault;
    StringId choices;  // popup choices, or a checkbox's box label
    A_short num_choices;
    PF_ParamFlags flags;
};

inline constexpr ParamDecl kParamDecls[] = {
    {PARAM_BLUR_TYPE, "blur_type", 1, PF_Param_POPUP, STR_BLUR_TYPE, 0, 0, 0, 0, BLUR_ZOOM, STR_BLUR_TYPE_CHOICES, 2, 0},
    {PARAM_CENTER, "center", 2, PF_Param_POINT, STR_CENTER, 0, 0, 0, 0, 50, STR_NONE, 0, 0},
    {PARAM_OUTER_GROUP, nullptr, 3, PF_Param_GROUP_START, STR_OUTER_BLUR, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_OUTER_STRENGTH, "outer_strength", 4, PF_Param_SLIDER, STR_STRENGTH, 0, 2000, 0, 2000, 0, STR_NONE, 0, 0},
    {PARAM_OUTER_EDGE_FADE, "outer_edge_fade", 5, PF_Param_SLIDER, STR_EDGE_FADE, 0, 100, 0, 100, 0, STR_NONE, 0, 0},
    {PARAM_OUTER_GROUP_END, nullptr, 6, PF_Param_GROUP_END, STR_NONE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_INNER_GROUP, nullptr, 7, PF_Param_GROUP_START, STR_INNER_BLUR, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_INNER_STRENGTH, "inner_strength", 8, PF_Param_SLIDER, STR_STRENGTH, 0, 2000, 0, 2000, 0, STR_NONE, 0, 0},
    {PARAM_INNER_EDGE_FADE, "inner_edge_fade", 9, PF_Param_SLIDER, STR_EDGE_FADE, 0, 100, 0, 100, 0, STR_NONE, 0, 0},
    {PARAM_INNER_GROUP_END, nullptr, 10, PF_Param_GROUP_END, STR_NONE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_REPEAT_BORDER, "repeat_border", 26, PF_Param_CHECKBOX, STR_REPEAT_BORDER, 0, 0, 0, 0, 1,
     STR_REPEAT_BORDER_BOX, 0, PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS},
    {PARAM_ELLIPSE_GROUP, nullptr, 11, PF_Param_GROUP_START, STR_ELLIPSE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_ELLIPSE_RATIO, "ellipse_ratio", 12, PF_Param_FLOAT_SLIDER, STR_RATIO, 1, 5, 1, 5, 1, STR_NONE, 0, 0},
    {PARAM_ELLIPSE_ANGLE, "ellipse_angle", 13, PF_Param_ANGLE, STR_ANGLE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_ELLIPSE_GROUP_END, nullptr, 14, PF_Param_GROUP_END, STR_NONE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_QUALITY, "quality", 15, PF_Param_FLOAT_SLIDER, STR_QUALITY, 1, 50, 1, 50, 5, STR_NONE, 0, 0},
    {PARAM_BRIGHTNESS_GAIN, "brightness_gain", 16, PF_Param_FLOAT_SLIDER, STR_BRIGHTNESS_GAIN, 0, 10, 0, 2, 1,
     STR_NONE, 0, 0},
    {PARAM_SIZE_VARIATION, "size_variation", 17, PF_Param_FIX_SLIDER, STR_SIZE_VARIATION, 0, 100, 0, 100, 0,
     STR_NONE, 0, 0},
    {PARAM_NOISE_GROUP, nullptr, 18, PF_Param_GROUP_START, STR_NOISE_PARAMETERS, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_NOISE_VARIATION, "noise_variation", 19, PF_Param_FIX_SLIDER, STR_NOISE_VARIATION, 0, 100, 0, 100, 0,
     STR_NONE, 0, 0},
    {PARAM_NOISE_TYPE, "noise_type", 20, PF_Param_POPUP, STR_NOISE_TYPE, 0, 0, 0, 0, NOISE_SMOOTH,
     STR_NOISE_TYPE_CHOICES, 3, 0},
    {PARAM_NOISE_LAYER, "noise_layer", 21, PF_Param_LAYER, STR_NOISE_LAYER, 0, 0, 0, 0, PF_LayerDefault_NONE,
     STR_NONE, 0, 0},
    {PARAM_NOISE_SEED, "seed", 22, PF_Param_SLIDER, STR_SEED, 1, 1000, 1, 1000, 1, STR_NONE, 0, 0},
    {PARAM_NOISE_OFFSET, "offset", 23, PF_Param_ANGLE, STR_OFFSET, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
    {PARAM_NOISE_THICKNESS, "thickness", 24, PF_Param_FLOAT_SLIDER, STR_THICKNESS, 1, 100, 1, 100, 10, STR_NONE, 0,
     0},
    {PARAM_NOISE_GROUP_END, nullptr, 25, PF_Param_GROUP_END, STR_NONE, 0, 0, 0, 0, 0, STR_NONE, 0, 0},
};
static_assert(std::size(kParamDecls) == PARAM_COUNT - 1);

constexpr bool declared_in_index_order() {
    for (int i = 0; i < PARAM_COUNT - 1; ++i) {
        if (kParamDecls[i].index != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(declared_in_index_order(), "parameter i + 1 is declared i-th");

// The declaration of a parameter by index or by name; null when there is none.
inline const ParamDecl* find_param_decl(int index) {
    return index >= 1 && index < PARAM_COUNT ? &kParamDecls[index - 1] : nullptr;
}
inline const ParamDecl* find_param_decl(std::string_view name) {
    for (const ParamDecl& p : kParamDecls) {
        if (p.name != nullptr && name == p.name) {
            return &p;
        }
    }
    return nullptr;
}
