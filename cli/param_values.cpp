// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "cli/param_values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "cli/cli_error.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

[[noreturn]] void malformed(const ParamSetting& s, const std::string& expected) {
    throw CliError{"--" + s.option + ": '" + shown(s.text) + "' is not " + expected};
}

// A decimal number (hexadecimal, infinities and NaN are not numbers here).
bool parse_double(const std::string& text, double& out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ||
        text.find_first_of("xX") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(out);
}

// "A" or "A:B" into its one or two parts.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? at : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

// The value as given: a number rounded for the message could look valid.
[[noreturn]] void out_of_range(const ParamSetting& s, const ParamTable& table, const DeclaredParam& p,
                               const std::string& value, const std::string& range) {
    throw CliError{"--" + s.option + ": " + shown(value) + " is out of range for " +
                   display_name(table, p) + " (valid " + range + ")"};
}

// One number in the parameter's own type, checked against its valid range.
double convert_number(const ParamSetting& s, const ParamTable& table, const DeclaredParam& p,
                      const std::string& text) {
    double v = 0;
    switch (p.def.param_type) {
        case PF_Param_SLIDER:
            if (!parse_double(text, v) || v != std::floor(v)) {
                malformed(s, "a whole number");
            }
            break;
        case PF_Param_FIX_SLIDER:
        case PF_Param_FLOAT_SLIDER:
            if (!parse_double(text, v)) {
                malformed(s, "a number");
            }
            break;
        case PF_Param_ANGLE:
            if (!parse_double(text, v)) {
                malformed(s, "a number of degrees");
            }
            break;
        default:
            malformed(s, "a value of this parameter");
    }
    if (!within_limits(p.def, v)) {
        out_of_range(s, table, p, text, limits_text(p.def));
    }
    return v;
}

// The frame number of a key, after the keys before it.
int key_frame(const ParamSetting& s, const ParamValue& v, const std::string& text) {
    int frame = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), frame);
    if (text.empty() || ptr != text.data() + text.size() || ec != std::errc{} || frame < 0 ||
        frame > kLastFrameNumber) {
        throw CliError{"--" + s.option + ": '" + shown(text) + "' is not a frame number (0 to " +
                       std::to_string(kLastFrameNumber) + ")"};
    }
    if (!v.keys[0].empty() && frame <= v.keys[0].back().frame) {
        throw CliError{"--" + s.option + ": keyframes go in increasing frame order, each frame once (" +
                       std::to_string(frame) + " after " + std::to_string(v.keys[0].back().frame) + ")"};
    }
    return frame;
}

ParamValue convert(const ParamSetting& s, const ParamTable& table) {
    const DeclaredParam* p = find_param(table, s.index);
    if (p == nullptr) {
        throw CliError{"--" + s.option + ": the effect declared no such parameter"};
    }
    ParamValue v;
    v.index = s.index;
    v.param_type = p->def.param_type;
    v.option = s.option;
    switch (p->def.param_type) {
        case PF_Param_POPUP: {
            const std::vector<std::string> choices = popup_choices(p->def);
            std::string names;
            for (size_t i = 0; i < choices.size(); ++i) {
                names += (i ? "|" : "") + lower(choices[i]);
                if (lower(choices[i]) == lower(s.text)) {
                    v.choice = static_cast<int>(i) + 1;
                }
            }
            if (v.choice == 0) {
                malformed(s, "one of " + names);
            }
            return v;
        }
        case PF_Param_CHECKBOX: {
            const std::string t = lower(s.text);
            if (t == "on" || t == "1" || t == "yes" || t == "true") {
                v.choice = 1;
            } else if (t == "off" || t == "0" || t == "no" || t == "false") {
                v.choice = 0;
            } else {
                malformed(s, "on or off");
            }
            return v;
        }
        case PF_Param_LAYER:
            if (s.text.empty()) {
                malformed(s, "a file name");
            }
            v.file = s.text;
            return v;
        case PF_Param_POINT: {
            if (s.text.find('=') != std::string::npos) {
                for (const std::string& key : split(s.text, ';')) {
                    const size_t eq = key.find('=');
                    const std::vector<std::string> xy = split(eq == std::string::npos ? key : key.substr(eq + 1), ',');
                    double point[2] = {};
                    if (eq == std::string::npos || xy.size() != 2 || !parse_double(xy[0], point[0]) ||
                        !parse_double(xy[1], point[1])) {
                        malformed(s, "keyframes F=X,Y;F=X,Y (layer pixels)");
                    }
                    const int frame = key_frame(s, v, key.substr(0, eq));
                    for (int c = 0; c < 2; ++c) {
                        if (!within_limits(p->def, point[c])) {
                            out_of_range(s, table, *p, xy[static_cast<size_t>(c)], limits_text(p->def));
                        }
                        v.keys[c].push_back(Key{frame, point[c]});
                    }
                }
                v.animated = true;
                return v;
            }
            const std::vector<std::string> frames = split(s.text, ':');
            if (frames.size() > 2) {
                malformed(s, "X,Y or X1,Y1:X2,Y2");
            }
            for (size_t f = 0; f < frames.size(); ++f) {
                const std::vector<std::string> xy = split(frames[f], ',');
                double* target = f == 0 ? v.start : v.end;
                if (xy.size() != 2 || !parse_double(xy[0], target[0]) ||
                    !parse_double(xy[1], target[1])) {
                    malformed(s, "X,Y or X1,Y1:X2,Y2 (layer pixels)");
                }
                for (int c = 0; c < 2; ++c) {
                    if (!within_limits(p->def, target[c])) {
                        out_of_range(s, table, *p, xy[static_cast<size_t>(c)], limits_text(p->def));
                    }
                }
            }
            v.animated = frames.size() == 2;
            if (!v.animated) {
                v.end[0] = v.start[0];
                v.end[1] = v.start[1];
            }
            return v;
        }
        default: {
            if (s.text.find('=') != std::string::npos) {
                for (const std::string& key : split(s.text, ',')) {
                    const size_t eq = key.find('=');
                    if (eq == std::string::npos) {
                        malformed(s, "keyframes F=V,F=V");
                    }
                    const int frame = key_frame(s, v, key.substr(0, eq));
                    v.keys[0].push_back(Key{frame, convert_number(s, table, *p, key.substr(eq + 1))});
                }
                v.animated = true;
                return v;
            }
            const std::vector<std::string> frames = split(s.text, ':');
            if (frames.size() > 2) {
                malformed(s, "a number or START:END");
            }
            v.start[0] = convert_number(s, table, *p, frames[0]);
            v.animated = frames.size() == 2;
            v.end[0] = v.animated ? convert_number(s, table, *p, frames[1]) : v.start[0];
            return v;
        }
    }
}

}  // namespace

std::vector<ParamValue> resolve_param_values(const std::vector<ParamSetting>& settings,
                                             const ParamTable& table) {
    std::vector<ParamValue> values;
    for (const ParamSetting& s : settings) {
        ParamValue v = convert(s, table);
        bool replaced = false;
        for (ParamValue& existing : values) {
            if (existing.index == v.index) {
                existing = v;
                replaced = true;
            }
        }
        if (!replaced) {
            values.push_back(v);
        }
    }
    return values;
}

double value_at(const ParamValue& value, int component, int frame, const FrameRange& range) {
    if (!value.keys[component].empty()) {
        return value_at_keys(value.keys[component], frame);
    }
    return interpolate(value.start[component], value.end[component], frame, range);
}

const ParamValue* find_value(const std::vector<ParamValue>& values, int index) {
    for (const ParamValue& v : values) {
        if (v.index == index) {
            return &v;
        }
    }
    return nullptr;
}

bool any_animated(const std::vector<ParamValue>& values) {
    for (const ParamValue& v : values) {
        if (v.animated) {
            return true;
        }
    }
    return false;
}
