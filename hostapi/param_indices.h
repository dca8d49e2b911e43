// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Indices of the effect's parameters in the host's parameter array, and the
// values of its popups. Index 0 is the input layer the host supplies.
#pragma once

enum ParamIndex : int {
    PARAM_INPUT = 0,
    PARAM_BLUR_TYPE = 1,
    PARAM_CENTER = 2,
    PARAM_OUTER_GROUP = 3,
    PARAM_OUTER_STRENGTH = 4,
    PARAM_OUTER_EDGE_FADE = 5,
    PARAM_OUTER_GROUP_END = 6,
    PARAM_INNER_GROUP = 7,
    PARAM_INNER_STRENGTH = 8,
    PARAM_INNER_EDGE_FADE = 9,
    PARAM_INNER_GROUP_END = 10,
    PARAM_REPEAT_BORDER = 11,
    PARAM_ELLIPSE_GROUP = 12,
    PARAM_ELLIPSE_RATIO = 13,
    PARAM_ELLIPSE_ANGLE = 14,
    PARAM_ELLIPSE_GROUP_END = 15,
    PARAM_QUALITY = 16,
    PARAM_BRIGHTNESS_GAIN = 17,
    PARAM_SIZE_VARIATION = 18,
    PARAM_NOISE_GROUP = 19,
    PARAM_NOISE_VARIATION = 20,
    PARAM_NOISE_TYPE = 21,
    PARAM_NOISE_LAYER = 22,
    PARAM_NOISE_SEED = 23,
    PARAM_NOISE_OFFSET = 24,
    PARAM_NOISE_THICKNESS = 25,
    PARAM_NOISE_GROUP_END = 26,
    PARAM_COUNT = 27,
};

enum BlurType : int { BLUR_ZOOM = 1, BLUR_ROTATION = 2 };
enum NoiseType : int { NOISE_SMOOTH = 1, NOISE_BLOCK = 2, NOISE_LAYER = 3 };
