// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The effect's texts by text id: parameter labels, popup choices and the
// About texts. Lookups use the fixed ids below; there is no search.
#pragma once

enum StringId : int {
    STR_NONE = 0,
    STR_NAME = 1,
    STR_DESCRIPTION = 2,
    STR_BLUR_TYPE = 3,
    STR_BLUR_TYPE_CHOICES = 4,
    STR_CENTER = 5,
    STR_BRIGHTNESS_GAIN = 6,
    STR_OUTER_BLUR = 7,
    STR_INNER_BLUR = 8,
    STR_REPEAT_BORDER = 9,
    STR_REPEAT_BORDER_BOX = 10,
    STR_EDGE_FADE = 11,
    STR_STRENGTH = 12,
    STR_ELLIPSE = 13,
    STR_RATIO = 14,
    STR_ANGLE = 15,
    STR_QUALITY = 16,
    STR_SIZE_VARIATION = 17,
    STR_NOISE_VARIATION = 18,
    STR_NOISE_PARAMETERS = 19,
    STR_NOISE_TYPE = 20,
    STR_NOISE_TYPE_CHOICES = 21,
    STR_NOISE_LAYER = 22,
    STR_SEED = 23,
    STR_OFFSET = 24,
    STR_THICKNESS = 25,
    STR_COUNT = 26,
};

const char* StringTable(StringId id);
