// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect's parameters as frei0r parameters, derived from the effect's
// declarations: every named parameter but the Noise Layer (frei0r filters
// take one input), in declaration order, under its short name. frei0r keeps
// numbers in [0, 1] so that hosts can draw sliders; a fraction f stands for
// min + f × (max − min) of the declared valid range (angles: 0 to 360
// degrees), rounded to a whole number for the effect's whole-number
// sliders. The centre is a position whose x and y are fractions of the
// frame's width and height. Popups are strings, their choices lower case.
#pragma once

#include <string>
#include <vector>

#include "host/params.h"

struct Frei0rParam {
    const ParamDecl* decl = nullptr;
    int type = 0;             // F0R_PARAM_BOOL, _DOUBLE, _POSITION or _STRING
    std::string explanation;  // the label, with its group where the label is shared
    double min = 0;           // the effect values of fractions 0 and 1
    double max = 0;
    std::vector<std::string> choices;  // a string parameter's values
};

// The parameters, in frei0r's index order.
const std::vector<Frei0rParam>& frei0r_params();

// The fraction of the declared default.
double default_fraction(const Frei0rParam& param);

// A fraction as the host gave it, clamped to [0, 1]; NaN is the default.
double clamped_fraction(const Frei0rParam& param, double fraction);

// The effect value of a fraction: clamped as above, mapped onto the range,
// whole-number sliders rounded to the nearest.
double effect_value(const Frei0rParam& param, double fraction);

// A string parameter's choice as the effect's popup value (1-based), or 0
// for a string that is none of its choices.
int choice_value(const Frei0rParam& param, const char* text);
