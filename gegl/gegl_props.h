// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect's parameters as the properties of the GEGL operation
// qel:radial-blur, derived from what the effect declares at parameter setup:
// every named parameter in declaration order under its short name with
// dashes (outer_strength is outer-strength, as GObject spells property
// names), its label, valid range, slider range and default. Whole-number
// sliders are integers; percentages, float sliders and angles (degrees) are
// doubles; the checkbox is a boolean; popups are enums whose values are the
// popup's (1 for the first choice) and whose nicks are the choices in lower
// case. The Center is two doubles, center-x and center-y, in pixels of the
// input (its coordinates, as GEGL addresses pixels), and a boolean
// center-middle, on by default, that puts the Center in the middle of the
// input instead: GEGL's convention for a point whose default depends on the
// image (gegl:polar-coordinates does the same). The Noise Layer is no
// property but the operation's aux input.
//
// Nothing here depends on GLib: the operation module turns these records
// into GParamSpecs, and the tests read them directly.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "embed/effect_session.h"

enum class GeglPropKind { INT, DOUBLE, BOOLEAN, ENUM, CENTER_MIDDLE, CENTER_X, CENTER_Y };

struct GeglProp {
    GeglPropKind kind = GeglPropKind::DOUBLE;
    int param_index = 0;      // the effect parameter it sets
    std::string name;         // "outer-strength"
    std::string label;        // "Outer Blur Strength"
    std::string description;  // a sentence for tooltips
    double min = 0, max = 0;  // valid range (enums: the first and last value; booleans 0 and 1)
    double dephault = 0;
    double ui_min = 0, ui_max = 0;      // the slider's range
    double step_small = 1, step_big = 10;
    int digits = -1;                    // decimals a slider shows; -1 for whole numbers
    std::vector<std::string> choice_nicks;   // enums: value i + 1 is choice i
    std::vector<std::string> choice_labels;
    // GEGL property keys, which GIMP reads: "unit" ("degree",
    // "pixel-coordinate"), "axis", and "visible" or "sensitive" expressions.
    std::vector<std::pair<std::string, std::string>> keys;
};

// The properties of a started session's declarations, in order. Which
// parameters the effect hides for which popup choices (its parameter UI
// update) becomes each property's "visible" key.
std::vector<GeglProp> derive_gegl_props(EffectSession& session);

// The input's place in GEGL's coordinates.
struct GeglFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The effect's values for a frame from one value per property (enums and
// booleans as numbers): a property at its default still counts as given,
// except the Center, which the middle flag leaves at the effect's default
// (the middle of the frame). Values are clamped to their valid ranges and
// NaN takes the default, whatever the caller hands in.
EffectValues gegl_effect_values(const std::vector<GeglProp>& props, const std::vector<double>& values,
                                const GeglFrame& frame);

// Each property's default, in order.
std::vector<double> gegl_default_values(const std::vector<GeglProp>& props);

// The bytes of the worlds a frame takes (input and output, and the Noise
// Layer when one is read), 32-bit float: what the operation holds besides the
// effect's own memory. Saturates instead of overflowing.
uint64_t gegl_frame_world_bytes(int width, int height, bool noise_layer);

// Why a frame of this size cannot be rendered when its worlds may take at
// most `cap` bytes (rows too wide for a world, or worlds beyond the cap), in
// one line for a message; empty when it can.
std::string gegl_frame_refusal(int width, int height, bool noise_layer, uint64_t cap);
