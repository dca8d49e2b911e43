// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "embed/param_table.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "host/params.h"
#include "hostapi/fixed_point.h"

namespace {

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

std::string trim(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
        return {};
    }
    const size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

}  // namespace

ParamTable make_param_table(const std::vector<PF_ParamDef>& added) {
    ParamTable table;
    std::string group;
    int index = 1;
    for (const PF_ParamDef& def : added) {
        DeclaredParam p;
        p.index = index++;
        p.def = def;
        p.group = group;
        if (const ParamDecl* decl = find_param_decl(p.index); decl != nullptr && decl->name != nullptr) {
            p.name = decl->name;
        }
        if (def.param_type == PF_Param_GROUP_END) {
            group.clear();
            p.def.name[0] = '\0';  // a group end reuses the record before it: no label of its own
        } else if (def.param_type == PF_Param_GROUP_START) {
            group = def.name;
            p.group.clear();
        }
        table.params.push_back(p);
    }
    return table;
}

const DeclaredParam* find_param(const ParamTable& table, int index) {
    for (const DeclaredParam& p : table.params) {
        if (p.index == index) {
            return &p;
        }
    }
    return nullptr;
}

std::string display_name(const ParamTable& table, const DeclaredParam& param) {
    const std::string label = param.def.name;
    bool shared = false;
    for (const DeclaredParam& other : table.params) {
        if (other.index != param.index && label == other.def.name &&
            other.def.param_type != PF_Param_GROUP_END) {
            shared = true;
        }
    }
    return shared && !param.group.empty() ? param.group + " " + label : label;
}

std::string type_name(int param_type) {
    switch (param_type) {
        case PF_Param_LAYER: return "layer";
        case PF_Param_SLIDER: return "slider";
        case PF_Param_FIX_SLIDER: return "fixed slider";
        case PF_Param_ANGLE: return "angle";
        case PF_Param_CHECKBOX: return "checkbox";
        case PF_Param_COLOR: return "color";
        case PF_Param_POINT: return "point";
        case PF_Param_POPUP: return "popup";
        case PF_Param_FLOAT_SLIDER: return "float slider";
        case PF_Param_GROUP_START: return "group start";
        case PF_Param_GROUP_END: return "group end";
        default: return "type " + std::to_string(param_type);
    }
}

std::vector<std::string> popup_choices(const PF_ParamDef& def) {
    std::vector<std::string> choices;
    const char* text = def.u.pd.u_namesptr;
    if (text == nullptr) {
        return choices;
    }
    std::string all = text;
    size_t start = 0;
    while (true) {
        const size_t bar = all.find('|', start);
        choices.push_back(trim(all.substr(start, bar == std::string::npos ? bar : bar - start)));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    return choices;
}

std::string range_text(const PF_ParamDef& def) {
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return number(u.sd.valid_min) + " to " + number(u.sd.valid_max);
        case PF_Param_FIX_SLIDER: {
            const std::string unit = (u.fd.display_flags & PF_ValueDisplayFlag_PERCENT) ? " %" : "";
            return number(from_fixed(u.fd.valid_min)) + " to " +
                   number(from_fixed(u.fd.valid_max)) + unit;
        }
        case PF_Param_FLOAT_SLIDER:
            return number(u.fs_d.valid_min) + " to " + number(u.fs_d.valid_max);
        case PF_Param_ANGLE:
            if (u.ad.valid_min < u.ad.valid_max) {
                return number(from_fixed(u.ad.valid_min)) + " to " +
                       number(from_fixed(u.ad.valid_max)) + " deg";
            }
            return "any (degrees)";
        case PF_Param_POPUP: {
            std::string t;
            for (const std::string& c : popup_choices(def)) {
                t += (t.empty() ? "" : "|") + c;
            }
            return t;
        }
        case PF_Param_CHECKBOX: return "on|off";
        case PF_Param_POINT: return "any (layer pixels)";
        case PF_Param_LAYER: return "image file";
        default: return {};
    }
}

std::string default_text(const PF_ParamDef& def) {
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_SLIDER: return number(u.sd.dephault);
        case PF_Param_FIX_SLIDER: {
            const std::string unit = (u.fd.display_flags & PF_ValueDisplayFlag_PERCENT) ? " %" : "";
            return number(from_fixed(u.fd.dephault)) + unit;
        }
        case PF_Param_FLOAT_SLIDER: return number(u.fs_d.dephault);
        case PF_Param_ANGLE: return number(from_fixed(u.ad.dephault));
        case PF_Param_POPUP: {
            const std::vector<std::string> choices = popup_choices(def);
            const int d = u.pd.dephault;
            if (d >= 1 && d <= static_cast<int>(choices.size())) {
                return choices[static_cast<size_t>(d - 1)];
            }
            return number(d);
        }
        case PF_Param_CHECKBOX: return u.bd.dephault ? "on" : "off";
        case PF_Param_POINT:
            return number(from_fixed(u.td.x_dephault)) + " %, " +
                   number(from_fixed(u.td.y_dephault)) + " % of the layer";
        case PF_Param_LAYER: return "none";
        default: return {};
    }
}

namespace {

// The value as 16.16 fixed point, or just beyond the 32-bit range when it
// does not fit, so that range checks refuse it.
long long fixed_or_beyond(double v) {
    if (!fits_fixed(v)) {
        return v < 0 ? static_cast<long long>(INT32_MIN) - 1 : static_cast<long long>(INT32_MAX) + 1;
    }
    return to_fixed(v);
}

bool angle_restricted(const PF_ParamDef& def) { return def.u.ad.valid_min < def.u.ad.valid_max; }

}  // namespace

bool value_limits(const PF_ParamDef& def, ValueLimits& limits) {
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_SLIDER: limits = {static_cast<double>(u.sd.valid_min), static_cast<double>(u.sd.valid_max)}; return true;
        case PF_Param_FIX_SLIDER: limits = {from_fixed(u.fd.valid_min), from_fixed(u.fd.valid_max)}; return true;
        case PF_Param_FLOAT_SLIDER: limits = {u.fs_d.valid_min, u.fs_d.valid_max}; return true;
        case PF_Param_ANGLE:
            limits = angle_restricted(def) ? ValueLimits{from_fixed(u.ad.valid_min), from_fixed(u.ad.valid_max)}
                                           : ValueLimits{from_fixed(INT32_MIN), from_fixed(INT32_MAX)};
            return true;
        case PF_Param_POINT: limits = {from_fixed(INT32_MIN), from_fixed(INT32_MAX)}; return true;
        default: return false;
    }
}

bool within_limits(const PF_ParamDef& def, double v) {
    if (!std::isfinite(v)) {
        return false;
    }
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_SLIDER: return v >= u.sd.valid_min && v <= u.sd.valid_max;
        case PF_Param_FIX_SLIDER: {
            const long long f = fixed_or_beyond(v);
            return f >= u.fd.valid_min && f <= u.fd.valid_max;
        }
        case PF_Param_FLOAT_SLIDER: return v >= u.fs_d.valid_min && v <= u.fs_d.valid_max;
        case PF_Param_ANGLE: {
            const long long f = fixed_or_beyond(v);
            return angle_restricted(def) ? f >= u.ad.valid_min && f <= u.ad.valid_max
                                         : f >= INT32_MIN && f <= INT32_MAX;
        }
        case PF_Param_POINT: return fits_fixed(v);
        default: return false;
    }
}

std::string limits_text(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_ANGLE:
            return angle_restricted(def) ? range_text(def) : "-32768 to 32767.99 deg";
        case PF_Param_POINT: return "-32768 to 32767.99 pixels";
        default: return range_text(def);
    }
}
