// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "python/keywords.h"

#include <cctype>
#include <cmath>

namespace {

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

}  // namespace

std::vector<const DeclaredParam*> keyword_params(const ParamTable& table) {
    std::vector<const DeclaredParam*> params;
    for (const DeclaredParam& p : table.params) {
        if (!p.name.empty()) {
            params.push_back(&p);
        }
    }
    return params;
}

void set_number(EffectValues& values, const DeclaredParam& p, double v, const std::string& shown) {
    if (p.def.param_type == PF_Param_SLIDER && std::isfinite(v) && v != std::floor(v)) {
        throw ArrayError(ArrayFault::VALUE, p.name + ": " + shown + " is not a whole number");
    }
    if (!within_limits(p.def, v)) {
        throw ArrayError(ArrayFault::VALUE, p.name + ": " + shown + " is out of range for " +
                                    display_name(declared_params(), p) + " (valid " + limits_text(p.def) + ")");
    }
    values.set(p.index, v);
}

std::vector<std::string> choice_names(const DeclaredParam& p) {
    std::vector<std::string> names;
    for (const std::string& c : popup_choices(p.def)) {
        names.push_back(lower(c));
    }
    return names;
}

std::string choices_text(const DeclaredParam& p) {
    std::string t;
    for (const std::string& c : choice_names(p)) {
        t += (t.empty() ? "'" : ", '") + c + "'";
    }
    return t;
}

void set_choice(EffectValues& values, const DeclaredParam& p, const std::string& name) {
    const std::vector<std::string> names = choice_names(p);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == lower(name)) {
            values.set(p.index, static_cast<double>(i + 1));
            return;
        }
    }
    throw ArrayError(ArrayFault::VALUE, p.name + ": '" + name + "' is not one of " + choices_text(p));
}

void set_checkbox(EffectValues& values, const DeclaredParam& p, bool on) { values.set(p.index, on ? 1 : 0); }

void set_point(EffectValues& values, const DeclaredParam& p, double x, double y, const std::string& shown_x,
               const std::string& shown_y) {
    for (const auto& [v, shown] : {std::pair{x, &shown_x}, std::pair{y, &shown_y}}) {
        if (!within_limits(p.def, v)) {
            throw ArrayError(ArrayFault::VALUE, p.name + ": " + *shown + " is out of range for " +
                                        display_name(declared_params(), p) + " (valid " + limits_text(p.def) + ")");
        }
    }
    values.set(p.index, x, y);
}

int checked_downsample(double n, const std::string& shown) {
    if (std::isfinite(n) && n != std::floor(n)) {
        throw ArrayError(ArrayFault::VALUE, "downsample: " + shown + " is not a whole number");
    }
    if (!(n >= 1 && n <= kLargestDownsample)) {
        throw ArrayError(ArrayFault::VALUE,
             "downsample: " + shown + " is out of range (valid 1 to " + std::to_string(kLargestDownsample) + ")");
    }
    return static_cast<int>(n);
}
