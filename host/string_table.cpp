// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "host/string_table.h"

namespace {

constexpr const char* kStrings[STR_COUNT] = {
    "",
    "Skeleton",
    "Empty sample for you to mess around with",
    "Blur type",
    "Zoom | Rotation",
    "Center",
    "Brightness Gain",
    "Outer Blur",
    "Inner Blur",
    "Repeat Border",
    "",
    "Edge Fade",
    "Strength",
    "Ellipse",
    "Ratio",
    "Angle",
    "Quality",
    "Size Variation",
    "Noise Variation",
    "Noise Parameters",
    "Noise Type",
    "Smooth | Block | Layer",
    "Noise Layer",
    "Seed",
    "Offset",
    "Thickness",
};

}  // namespace

const char* StringTable(StringId id) { return kStrings[id]; }
