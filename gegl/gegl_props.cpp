// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "gegl/gegl_props.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "hostapi/fixed_point.h"

namespace {

// What a 16.16 fixed-point value holds (points and angles without a
// declared range travel in it).
const double kFixedMin = from_fixed(std::numeric_limits<PF_Fixed>::min());
const double kFixedMax = from_fixed(std::numeric_limits<PF_Fixed>::max());

std::string dashed(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Slider steps and decimals as GEGL's own operations get them from the
// slider's top end.
void set_steps(GeglProp& p, bool degrees) {
    const double top = p.ui_max;
    if (p.kind == GeglPropKind::INT) {
        p.step_small = 1;
        p.step_big = top <= 5 ? 2 : top <= 50 ? 5 : top <= 500 ? 10 : 100;
        return;
    }
    if (degrees) {
        p.step_small = 1;
        p.step_big = 15;
    } else if (top <= 5) {
        p.step_small = 0.001;
        p.step_big = 0.1;
    } else if (top <= 50) {
        p.step_small = 0.01;
        p.step_big = 1;
    } else if (top <= 500) {
        p.step_small = 1;
        p.step_big = 10;
    } else {
        p.step_small = 1;
        p.step_big = 100;
    }
    if (p.digits < 0) {
        p.digits = degrees ? 2 : top <= 50 ? 3 : top <= 500 ? 2 : 1;
    }
}

// For every parameter whose showing follows a popup (the others at their
// defaults), the popup's choices under which it shows:
// {parameter index: {popup index: visible choice values}}.
std::map<int, std::map<int, std::set<int>>> shown_for_choices(EffectSession& session) {
    std::map<int, std::map<int, std::set<int>>> shown;
    const FrameShape shape{64, 64};
    for (const DeclaredParam& popup : session.params().params) {
        if (popup.def.param_type != PF_Param_POPUP) {
            continue;
        }
        std::map<int, std::set<int>> visible_for;  // parameter index: choices
        const int choices = popup.def.u.pd.num_choices;
        for (int choice = 1; choice <= choices; ++choice) {
            EffectValues v;
            v.set(popup.index, choice);
            std::map<int, bool> hidden;
            if (session.hidden_params(shape, v, hidden) != PF_Err_NONE) {
                return {};  // no keys rather than wrong ones
            }
            for (const DeclaredParam& p : session.params().params) {
                const auto h = hidden.find(p.index);
                if (h == hidden.end() || !h->second) {
                    visible_for[p.index].insert(choice);
                }
            }
        }
        for (const DeclaredParam& p : session.params().params) {
            const size_t count = visible_for[p.index].size();
            if (count > 0 && count < static_cast<size_t>(choices)) {
                shown[p.index][popup.index] = visible_for[p.index];
            }
        }
    }
    return shown;
}

// GIMP's expression for "shown when each of these popups has one of these
// values": "noise-type {smooth, block}".
std::string visible_expression(const std::map<int, std::set<int>>& by_popup, const ParamTable& table) {
    std::string expr;
    for (const auto& [popup_index, choices] : by_popup) {
        const DeclaredParam* popup = find_param(table, popup_index);
        if (popup == nullptr) {
            continue;
        }
        const std::vector<std::string> names = popup_choices(popup->def);
        std::string list;
        for (const int c : choices) {
            if (c >= 1 && c <= static_cast<int>(names.size())) {
                list += (list.empty() ? "" : ", ") + lower(names[static_cast<size_t>(c - 1)]);
            }
        }
        expr += (expr.empty() ? "" : " & ") + dashed(popup->name) + " {" + list + "}";
    }
    return expr;
}

// The label as GEGL's flat list of properties shows it: with its group's
// name where another parameter shares it ("Outer Blur Strength"), else with
// the group's first word where the label lacks it ("Ellipse Ratio", "Noise
// Seed").
std::string flat_label(const ParamTable& table, const DeclaredParam& d) {
    const std::string shown = display_name(table, d);
    const std::string label = d.def.name;
    if (shown != label || d.group.empty()) {
        return shown;
    }
    const std::string first = d.group.substr(0, d.group.find(' '));
    return label.find(first) == std::string::npos ? first + " " + label : label;
}

double clamp_value(const GeglProp& p, double v) {
    if (std::isnan(v)) {
        return p.dephault;
    }
    return std::clamp(v, p.min, p.max);
}

}  // namespace

std::vector<GeglProp> derive_gegl_props(EffectSession& session) {
    std::vector<GeglProp> props;
    if (!session.started()) {
        return props;
    }
    const ParamTable& table = session.params();
    const auto shown = shown_for_choices(session);
    for (const DeclaredParam& d : table.params) {
        const PF_ParamDef& def = d.def;
        if (d.name.empty() || def.param_type == PF_Param_LAYER) {
            continue;
        }
        GeglProp p;
        p.param_index = d.index;
        p.name = dashed(d.name);
        p.label = flat_label(table, d);
        bool degrees = false;
        switch (def.param_type) {
            case PF_Param_SLIDER:
                p.kind = GeglPropKind::INT;
                p.min = def.u.sd.valid_min;
                p.max = def.u.sd.valid_max;
                p.ui_min = def.u.sd.slider_min;
                p.ui_max = def.u.sd.slider_max;
                p.dephault = def.u.sd.dephault;
                p.description = p.label + ", a whole number from " + range_text(def);
                break;
            case PF_Param_FIX_SLIDER:
                p.min = from_fixed(def.u.fd.valid_min);
                p.max = from_fixed(def.u.fd.valid_max);
                p.ui_min = from_fixed(def.u.fd.slider_min);
                p.ui_max = from_fixed(def.u.fd.slider_max);
                p.dephault = from_fixed(def.u.fd.dephault);
                p.digits = def.u.fd.precision;
                p.description = p.label + ", " + range_text(def);
                break;
            case PF_Param_FLOAT_SLIDER:
                p.min = def.u.fs_d.valid_min;
                p.max = def.u.fs_d.valid_max;
                p.ui_min = def.u.fs_d.slider_min;
                p.ui_max = def.u.fs_d.slider_max;
                p.dephault = def.u.fs_d.dephault;
                p.digits = def.u.fs_d.precision;
                p.description = p.label + ", " + range_text(def);
                break;
            case PF_Param_ANGLE: {
                const bool restricted = def.u.ad.valid_min < def.u.ad.valid_max;
                p.min = restricted ? from_fixed(def.u.ad.valid_min) : kFixedMin;
                p.max = restricted ? from_fixed(def.u.ad.valid_max) : kFixedMax;
                // A turn on the slider (and GIMP's dial); any angle typed in.
                p.ui_min = restricted ? p.min : 0;
                p.ui_max = restricted ? p.max : 360;
                p.dephault = from_fixed(def.u.ad.dephault);
                p.keys.emplace_back("unit", "degree");
                degrees = true;
                p.description = p.label + " in degrees";
                break;
            }
            case PF_Param_CHECKBOX:
                p.kind = GeglPropKind::BOOLEAN;
                p.min = 0;
                p.max = 1;
                p.dephault = def.u.bd.dephault != 0 ? 1 : 0;
                p.description = p.label + ", on or off";
                break;
            case PF_Param_POPUP: {
                p.kind = GeglPropKind::ENUM;
                p.choice_labels = popup_choices(def);
                for (const std::string& c : p.choice_labels) {
                    p.choice_nicks.push_back(lower(c));
                }
                p.min = 1;
                p.max = static_cast<double>(p.choice_labels.size());
                p.dephault = def.u.pd.dephault;
                std::string list;
                for (const std::string& c : p.choice_nicks) {
                    list += (list.empty() ? "" : ", ") + c;
                }
                p.description = p.label + ": " + list;
                break;
            }
            case PF_Param_POINT: {
                GeglProp middle = p;
                middle.kind = GeglPropKind::CENTER_MIDDLE;
                middle.name = p.name + "-middle";
                middle.label = p.label + " in the middle";
                middle.description = "Put the " + p.label + " in the middle of the input; off: at " + p.name +
                                     "-x, " + p.name + "-y";
                middle.min = 0;
                middle.max = 1;
                middle.dephault = 1;
                props.push_back(middle);
                for (const GeglPropKind axis : {GeglPropKind::CENTER_X, GeglPropKind::CENTER_Y}) {
                    const bool x = axis == GeglPropKind::CENTER_X;
                    GeglProp c = p;
                    c.kind = axis;
                    c.name = p.name + (x ? "-x" : "-y");
                    c.label = p.label + (x ? " X" : " Y");
                    c.description = c.label + " in pixels of the input (when " + middle.name + " is off)";
                    c.min = kFixedMin;
                    c.max = kFixedMax;
                    c.ui_min = kFixedMin;
                    c.ui_max = kFixedMax;
                    c.dephault = 0;
                    c.digits = 2;
                    c.step_small = 1;
                    c.step_big = 10;
                    c.keys = {{"unit", "pixel-coordinate"},
                              {"axis", x ? "x" : "y"},
                              {"sensitive", "! " + middle.name}};
                    props.push_back(c);
                }
                continue;
            }
            default: continue;
        }
        if (p.kind == GeglPropKind::INT || p.kind == GeglPropKind::DOUBLE) {
            set_steps(p, degrees);
        }
        if (const auto s = shown.find(d.index); s != shown.end()) {
            p.keys.emplace_back("visible", visible_expression(s->second, table));
        }
        props.push_back(p);
    }
    return props;
}

std::vector<double> gegl_default_values(const std::vector<GeglProp>& props) {
    std::vector<double> values;
    values.reserve(props.size());
    for (const GeglProp& p : props) {
        values.push_back(p.dephault);
    }
    return values;
}

EffectValues gegl_effect_values(const std::vector<GeglProp>& props, const std::vector<double>& values,
                                const GeglFrame& frame) {
    EffectValues v;
    bool middle = true;
    double center[2] = {0, 0};
    int center_index = 0;
    for (size_t i = 0; i < props.size() && i < values.size(); ++i) {
        const GeglProp& p = props[i];
        const double value = clamp_value(p, values[i]);
        switch (p.kind) {
            case GeglPropKind::CENTER_MIDDLE: middle = value != 0; break;
            case GeglPropKind::CENTER_X:
            case GeglPropKind::CENTER_Y: {
                const bool x = p.kind == GeglPropKind::CENTER_X;
                // Layer pixels count from the input's corner; a point must
                // stay within what the host's fixed point holds.
                center[x ? 0 : 1] = std::clamp(value - (x ? frame.x : frame.y), kFixedMin, kFixedMax);
                center_index = p.param_index;
                break;
            }
            case GeglPropKind::BOOLEAN: v.set(p.param_index, value != 0 ? 1 : 0); break;
            case GeglPropKind::INT:
            case GeglPropKind::ENUM: v.set(p.param_index, std::round(value)); break;
            case GeglPropKind::DOUBLE: v.set(p.param_index, value); break;
        }
    }
    if (!middle && center_index != 0) {
        v.set(center_index, center[0], center[1]);
    }
    return v;
}

uint64_t gegl_frame_world_bytes(int width, int height, bool noise_layer) {
    const uint64_t pixels = static_cast<uint64_t>(std::max(width, 0)) * static_cast<uint64_t>(std::max(height, 0));
    const uint64_t per_pixel = sizeof(float) * 4 * (noise_layer ? 3 : 2);
    if (pixels > std::numeric_limits<uint64_t>::max() / per_pixel) {
        return std::numeric_limits<uint64_t>::max();
    }
    return pixels * per_pixel;
}

std::string gegl_frame_refusal(int width, int height, bool noise_layer, uint64_t cap) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // A world's row is addressed in 32 bits.
    const int widest = (std::numeric_limits<int32_t>::max() - 64) / static_cast<int>(sizeof(float) * 4);
    if (width <= 0 || height <= 0) {
        return "a " + size + " frame has no pixels";
    }
    if (width > widest) {
        return "a " + size + " frame is too wide for the effect (at most " + std::to_string(widest) +
               " pixels across)";
    }
    const uint64_t bytes = gegl_frame_world_bytes(width, height, noise_layer);
    if (bytes >= cap) {
        constexpr uint64_t kMiB = uint64_t{1} << 20;
        return "a " + size + " frame needs " + std::to_string((bytes + kMiB - 1) / kMiB) +
               " MB for its pixels, beyond the memory cap of " + std::to_string(cap / kMiB) +
               " MB";
    }
    return {};
}
