// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect's parameters as OpenFX parameters, derived from what the effect
// declares at parameter setup: every named parameter in declaration order
// under its short name (hosts store these names in users' projects), inside
// the declared groups. Popups are choices with the declared labels, the
// checkbox a boolean, whole-number sliders integers, percentages and float
// sliders doubles, angles angle doubles (degrees); the declared valid range
// is the hard limit and the slider range the display limit. The Center is an
// absolute XY position in canonical coordinates whose default is the middle
// of the project. The Noise Layer is no parameter but a clip.
//
// Nothing here knows the OpenFX headers: the plug-in turns these records into
// parameter descriptors, and the tests read them directly.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "embed/effect_session.h"

enum class OfxParamKind { CHOICE, BOOLEAN, INTEGER, DOUBLE, ANGLE, XY, GROUP };

struct OfxParamSpec {
    OfxParamKind kind = OfxParamKind::DOUBLE;
    int param_index = 0;     // the effect parameter it sets (a group: its start)
    std::string name;        // "outer_strength"; a group: its label in lower case with underscores
    std::string label;       // "Strength"
    std::string hint;        // a sentence for tooltips
    std::string parent;      // the enclosing group's name, empty at top level
    double min = 0, max = 0;                  // hard limits
    double display_min = 0, display_max = 0;  // the slider's range
    double dephault = 0;     // a choice: the 0-based option; the XY: a fraction of the project (0.5)
    int digits = -1;         // decimals shown; -1 for whole numbers
    std::vector<std::string> choices;  // a choice's options, the declared labels
    bool group_open = true;  // a group: shown open at first
};

// The parameters of a started session's declarations, in order (groups
// before their members).
std::vector<OfxParamSpec> derive_ofx_params(const ParamTable& table);

// The name of the OpenFX clip that stands for the Noise Layer.
inline constexpr const char* kNoiseLayerClip = "Noise Layer";

// One value per parameter as the host holds it: a choice's 0-based option,
// a boolean 0 or 1, numbers in their units, the XY's x and y in canonical
// coordinates (groups hold nothing).
using OfxParamValues = std::vector<std::array<double, 2>>;

// Where the frame sits in canonical coordinates: its left and top edges
// (the y axis points up).
struct OfxFrameEdges {
    double left = 0;
    double top = 0;
};

// The effect's values from the host's values: every parameter given,
// clamped to its hard limits; the Center in pixels of the full-resolution
// frame from its top left. A value that is not a number (NaN, infinite)
// renders nothing: `problem` then names the parameter and the value is not
// set.
EffectValues ofx_effect_values(const std::vector<OfxParamSpec>& specs, const OfxParamValues& values,
                               const OfxFrameEdges& edges, std::string& problem);

// Whether the parameter hides (secret and disabled) for these choices, by
// spec position: what the effect's parameter UI update says for the values
// of the choices (the others at their defaults). Empty when it fails.
std::map<size_t, bool> ofx_hidden_params(EffectSession& session, const std::vector<OfxParamSpec>& specs,
                                         const OfxParamValues& values);
