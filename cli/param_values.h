// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Effect parameter values from the command line, converted and checked
// against the definitions the effect declared.
#pragma once

#include <string>
#include <vector>

#include "cli/animation.h"
#include "cli/options.h"
#include "cli/param_table.h"

struct ParamValue {
    int index = 0;
    int param_type = 0;
    std::string option;
    // Numbers (a point has two): the value at the first and the last frame
    // of the animation, or keys by frame number (for each component).
    double start[2]{};
    double end[2]{};
    std::vector<Key> keys[2];
    bool animated = false;  // given as START:END or keyframes
    int choice = 0;         // popup value (1-based), checkbox 0 or 1
    std::string file;       // layer parameter: the image file
};

// Converts the settings (a later one for the same parameter wins) and checks
// each against its declared type and valid range. Throws CliError naming the
// option, the parameter and its valid range.
std::vector<ParamValue> resolve_param_values(const std::vector<ParamSetting>& settings,
                                             const ParamTable& table);

// The number (component 0 or 1 of a point) at `frame` of an animation over
// `range`: the keys' value, the ramp's, or the one value.
double value_at(const ParamValue& value, int component, int frame, const FrameRange& range);

const ParamValue* find_value(const std::vector<ParamValue>& values, int index);
bool any_animated(const std::vector<ParamValue>& values);
