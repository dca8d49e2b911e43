// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The parameters as the effect declared them at parameter setup (what the
// host received through add_param), with the group each one sits in and the
// short name under which adapters know it. Range checks, popup names and
// every adapter's list of parameters read from here.
#pragma once

#include <string>
#include <vector>

#include "hostapi/pf_params.h"

struct DeclaredParam {
    int index = 0;      // position in the host's parameter array (1 for the first addition)
    std::string name;   // the short name ("outer_strength"); empty for group starts and ends
    PF_ParamDef def{};  // the definition as added
    std::string group;  // label of the enclosing group, empty at top level
};

struct ParamTable {
    std::vector<DeclaredParam> params;  // in the order added
};

// The definitions as added, in order: the first one is index 1 (index 0 is
// the input layer, which the host supplies).
ParamTable make_param_table(const std::vector<PF_ParamDef>& added);

const DeclaredParam* find_param(const ParamTable& table, int index);

// "Outer Blur Strength" where the bare label is shared with another parameter,
// else the label alone.
std::string display_name(const ParamTable& table, const DeclaredParam& param);

// "popup", "point", "slider", ... for a parameter type.
std::string type_name(int param_type);

// The popup's choices, split from the declared text "A | B | C".
std::vector<std::string> popup_choices(const PF_ParamDef& def);

// Valid range as text ("0 to 2000", "1 to 5"), empty when unrestricted.
std::string range_text(const PF_ParamDef& def);
std::string default_text(const PF_ParamDef& def);

// The values a number parameter takes, in its units (whole numbers for
// sliders, percent, degrees, a point's pixels): its valid range, or for an
// angle without one and a point's coordinates, what 16.16 fixed point
// holds. Popups, checkboxes and layers take no number (false).
struct ValueLimits {
    double min = 0;
    double max = 0;
};
bool value_limits(const PF_ParamDef& def, ValueLimits& limits);

// Whether the number `v` is within the limits as the host holds it: fixed
// point values after rounding to the nearest 1/65536 (so 100.000001 % is
// 100 %), floats and whole numbers as they are. NaN and infinities never are.
bool within_limits(const PF_ParamDef& def, double v);

// The limits as a refusal names them: "0 to 2000", "0 to 100 %",
// "-32768 to 32767.99 deg", "-32768 to 32767.99 pixels".
std::string limits_text(const PF_ParamDef& def);
