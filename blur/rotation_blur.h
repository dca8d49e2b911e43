// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The rotation blur: smears every opaque part of the image along the ellipse
// through it around the Center, clockwise (growing angles) by the Outer Blur
// and counter-clockwise by the Inner Blur, on a polar grid whose rows are
// rings (R rows of A angles) that wrap at their ends.
#pragma once

#include <cstdint>

#include "blur/falloff.h"
#include "blur/polar_frame.h"
#include "blur/run_blur.h"

inline constexpr int ROTATION_SMEAR_CAPACITY = 20000;
inline constexpr int ROTATION_FADE_CAPACITY = 1000;

struct RotationBlur {
    PolarFrame frame;  // step, radius range, ellipse and center
    float step_inverse = 1.0f / 0.0034906585f;  // 1 / step_radians
    // About 168 KB of tables, on the heap rather than the render thread's stack.
    BlurFalloffs falloffs{ROTATION_SMEAR_CAPACITY, ROTATION_FADE_CAPACITY};
    int thread_count = 1;
};

void init(RotationBlur& rotation);
void set_step(RotationBlur& rotation, float quality_step);

// A count in angular positions: ⌊(0.2 / step_degrees) × value⌋ in double
// precision from the single-precision step, 0 for negative or NaN products
// and at most `capacity`. At the default step 0.2 this is value − 1.
int rotation_count(int32_t value, float step_degrees, int capacity);

// The whole blur from in.source into every pixel of in.accum or the sink (run_blur).
PF_Err run(RotationBlur& rotation, const BlurInput& in);
