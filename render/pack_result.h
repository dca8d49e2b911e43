// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Converts the blur's RGBA float pixels into the host's output world,
// applying Brightness Gain, for each pixel depth, as the blur hands them
// over: the result is never held as a whole plane.
#pragma once

#include "render/render_context.h"

// Where the blur's pixels go: the output world and the gain.
struct PackTarget {
    PF_EffectWorld* output = nullptr;
    float brightness_gain = 1.0f;
};

// Writes `count` pixels of `target`'s output from row y, pixel x on, from
// `rgba`: red, green and blue times the Brightness Gain, each clamped to at
// most 1; alpha as it is. Integer depths truncate value × full and store
// what lies outside 0..full clamped, NaN as 0. The form of BlurInput::sink
// with a PackTarget; instantiated for PF_Pixel8, PF_Pixel16 and
// PF_PixelFloat.
template <typename Pixel>
void pack_pixels(void* target, int x, int y, int count, const float* rgba);
