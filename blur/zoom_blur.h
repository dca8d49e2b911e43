// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The zoom blur: smears every opaque part of the image along the ray from
// the Center, outwards by the Outer Blur and inwards by the Inner Blur, on a
// polar grid whose rows are rays (A rows of R radii).
#pragma once

#include <cstdint>

#include "blur/falloff.h"
#include "blur/polar_frame.h"
#include "blur/run_blur.h"

inline constexpr int ZOOM_SMEAR_CAPACITY = 2000;
inline constexpr int ZOOM_FADE_CAPACITY = 100;

struct ZoomBlur {
    PolarFrame frame;  // step, radius range, ellipse and center
    BlurFalloffs falloffs{ZOOM_SMEAR_CAPACITY, ZOOM_FADE_CAPACITY};
    int thread_count = 1;
};

void init(ZoomBlur& zoom);
void set_step(ZoomBlur& zoom, float quality_step);

// A count in radial positions: ⌊value × downsample⌋ in single precision,
// 0 for negative or NaN products and at most `capacity`.
int zoom_count(int32_t value, float downsample, int capacity);

// The whole blur from in.source into every pixel of in.accum or the sink (run_blur).
PF_Err run(ZoomBlur& zoom, const BlurInput& in);
