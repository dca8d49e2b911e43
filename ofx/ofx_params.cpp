// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "ofx/ofx_params.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "hostapi/fixed_point.h"

namespace {

// What 16.16 fixed point holds: the limits of an angle without a declared
// range and of a point's coordinates.
const double kFixedMin = from_fixed(std::numeric_limits<PF_Fixed>::min());
const double kFixedMax = from_fixed(std::numeric_limits<PF_Fixed>::max());

// "Noise Parameters" -> "noise_parameters".
std::string group_name(const std::string& label) {
    // Each run of other characters becomes one underscore, with none kept at either end, so "Mix
    // (Final)" gives "mix_final". A label without letters or digits gives an empty name.
    std::string name;
    for (const char c : label) {
        // The cast matters for bytes above 127: a negative char passed to isalnum or tolower is
        // undefined behaviour.
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

}  // namespace

// Walks the declarations once and appends one spec for each parameter kept. Positions in the
// result are the key that values, handles and visibility share later, and they differ from the
// effect's own indices because some declarations are dropped; param_index keeps the link.
std::vector<OfxParamSpec> derive_ofx_params(const ParamTable& table) {
    std::vector<OfxParamSpec> specs;
    // The name of the group opened last; a group end empties it, which puts what follows at top
    // level.
    std::string parent;
    for (const DeclaredParam& d : table.params) {
        const PF_ParamDef& def = d.def;
        if (def.param_type == PF_Param_GROUP_END) {
            parent.clear();
            continue;
        }
        OfxParamSpec s;
        s.param_index = d.index;
        s.label = def.name;
        s.parent = parent;
        if (def.param_type == PF_Param_GROUP_START) {
            s.kind = OfxParamKind::GROUP;
            s.name = group_name(def.name);
            s.hint = s.label;
            parent = s.name;
            // Pushed before its members, because a host must know a group before a parameter names
            // it as parent.
            specs.push_back(s);
            continue;
        }
        if (d.name.empty() || def.param_type == PF_Param_LAYER) {
            continue;
        }
        s.name = d.name;
        const std::string shown = display_name(table, d);
        switch (def.param_type) {
            case PF_Param_POPUP: {
                s.kind = OfxParamKind::CHOICE;
                s.choices = popup_choices(def);
                s.min = 0;
                s.max = static_cast<double>(s.choices.size()) - 1;
                // The effect counts options from 1, the spec from 0: with four options the range
                // is 0 to 3, and a declared default of 2 becomes 1.
                s.dephault = def.u.pd.dephault - 1;
                std::string list;
                for (const std::string& c : s.choices) {
                    list += (list.empty() ? "" : ", ") + lower(c);
                }
                s.hint = shown + ": " + list;
                break;
            }
            case PF_Param_CHECKBOX:
                s.kind = OfxParamKind::BOOLEAN;
                s.min = 0;
                s.max = 1;
                s.dephault = def.u.bd.dephault != 0 ? 1 : 0;
                s.hint = shown + ", on or off";
                break;
            case PF_Param_SLIDER:
                s.kind = OfxParamKind::INTEGER;
                s.min = def.u.sd.valid_min;
                s.max = def.u.sd.valid_max;
                s.display_min = def.u.sd.slider_min;
                s.display_max = def.u.sd.slider_max;
                s.dephault = def.u.sd.dephault;
                s.hint = shown + ", a whole number from " + range_text(def);
                break;
            case PF_Param_FIX_SLIDER:
                s.kind = OfxParamKind::DOUBLE;
                s.min = from_fixed(def.u.fd.valid_min);
                s.max = from_fixed(def.u.fd.valid_max);
                s.display_min = from_fixed(def.u.fd.slider_min);
                s.display_max = from_fixed(def.u.fd.slider_max);
                s.dephault = from_fixed(def.u.fd.dephault);
                s.digits = def.u.fd.precision;
                s.hint = shown + ", " + range_text(def);
                break;
            case PF_Param_FLOAT_SLIDER:
                s.kind = OfxParamKind::DOUBLE;
                s.min = def.u.fs_d.valid_min;
                s.max = def.u.fs_d.valid_max;
                s.display_min = def.u.fs_d.slider_min;
                s.display_max = def.u.fs_d.slider_max;
                s.dephault = def.u.fs_d.dephault;
                s.digits = def.u.fs_d.precision;
                s.hint = shown + ", " + range_text(def);
                break;
            case PF_Param_ANGLE: {
                s.kind = OfxParamKind::ANGLE;
                // A minimum that is not below the maximum, such as 0 and 0, means that no range
                // was declared.
                const bool restricted = def.u.ad.valid_min < def.u.ad.valid_max;
                s.min = restricted ? from_fixed(def.u.ad.valid_min) : kFixedMin;
                s.max = restricted ? from_fixed(def.u.ad.valid_max) : kFixedMax;
                // A turn on the dial; any angle typed in.
                s.display_min = restricted ? s.min : 0;
                s.display_max = restricted ? s.max : 360;
                s.dephault = from_fixed(def.u.ad.dephault);
                s.digits = 2;
                s.hint = shown + " in degrees";
                break;
            }
            case PF_Param_POINT:
                s.kind = OfxParamKind::XY;
                s.min = kFixedMin;
                s.max = kFixedMax;
                s.display_min = 0;
                s.display_max = 1;
                // The declared default is a percentage, so 50 becomes 0.5. Only x is read, and it
                // serves both axes.
                s.dephault = from_fixed(def.u.td.x_dephault) / 100.0;
                s.digits = 2;
                s.hint = shown + ", a position in the frame (drag the crosshair in the viewer)";
                break;
            // Continues the loop, not the switch, so a type without a case adds no spec.
            default: continue;
        }
        specs.push_back(s);
    }
    return specs;
}

EffectValues ofx_effect_values(const std::vector<OfxParamSpec>& specs, const OfxParamValues& values,
                               const OfxFrameEdges& edges, std::string& problem) {
    EffectValues v;
    // Specs and values pair up by position; the loop ends with the shorter, and parameters beyond
    // it are not set.
    for (size_t i = 0; i < specs.size() && i < values.size(); ++i) {
        const OfxParamSpec& s = specs[i];
        if (s.kind == OfxParamKind::GROUP) {
            continue;
        }
        const std::array<double, 2>& value = values[i];
        // Only an XY uses the second number, so only there is it checked.
        const int axes = s.kind == OfxParamKind::XY ? 2 : 1;
        bool finite = true;
        for (int a = 0; a < axes; ++a) {
            finite = finite && std::isfinite(value[static_cast<size_t>(a)]);
        }
        // Must come before the clamps, since std::clamp lets NaN through. The first bad parameter
        // is the one named; the rest are still converted.
        if (!finite) {
            if (problem.empty()) {
                problem = s.name + " is not a number";
            }
            continue;
        }
        switch (s.kind) {
            // Rounds and clamps on the 0-based scale, then adds 1 for the effect: with options 0
            // to 3, a 2.4 becomes 3 and a 9 becomes 4.
            case OfxParamKind::CHOICE: v.set(s.param_index, std::clamp(std::round(value[0]), s.min, s.max) + 1); break;
            case OfxParamKind::BOOLEAN: v.set(s.param_index, value[0] != 0 ? 1 : 0); break;
            case OfxParamKind::INTEGER: v.set(s.param_index, std::clamp(std::round(value[0]), s.min, s.max)); break;
            case OfxParamKind::DOUBLE:
            case OfxParamKind::ANGLE: v.set(s.param_index, std::clamp(value[0], s.min, s.max)); break;
            // With the left edge at 100 and the top at 1100, a host value of (1060, 560) becomes
            // (960, 540).
            case OfxParamKind::XY:
                // Canonical coordinates count up from the bottom; the effect's
                // pixels count down from the top left of the frame.
                v.set(s.param_index, std::clamp(value[0] - edges.left, s.min, s.max),
                      std::clamp(edges.top - value[1], s.min, s.max));
                break;
            case OfxParamKind::GROUP: break;
        }
    }
    return v;
}

std::map<size_t, bool> ofx_hidden_params(EffectSession& session, const std::vector<OfxParamSpec>& specs,
                                         const OfxParamValues& values) {
    EffectValues v;
    for (size_t i = 0; i < specs.size() && i < values.size(); ++i) {
        // A choice that is not finite is skipped and so counts as being at its default.
        if (specs[i].kind == OfxParamKind::CHOICE && std::isfinite(values[i][0])) {
            v.set(specs[i].param_index, std::clamp(std::round(values[i][0]), specs[i].min, specs[i].max) + 1);
        }
    }
    std::map<int, bool> hidden;
    if (session.hidden_params(FrameShape{64, 64}, v, hidden) != PF_Err_NONE) {
        // Callers read the empty map as no answer and leave the visibility alone.
        return {};
    }
    std::map<size_t, bool> by_spec;
    for (size_t i = 0; i < specs.size(); ++i) {
        const auto h = hidden.find(specs[i].param_index);
        // Each spec gets an entry, false included, so that a parameter hidden earlier can be shown
        // again. An index the session did not report counts as visible.
        by_spec[i] = h != hidden.end() && h->second;
    }
    return by_spec;
}
