// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The frames the OpenFX tests render: the same samples on Linux and under
// wine, so that the two builds' renders can be compared byte for byte.
#pragma once

#include "ofx/tests/ofx_test_host.h"

namespace ofxtest {

// One sample of a frame, in its units; and one set from a value in 0..1
// (integers rounded, clamped; floats as they are).
float sample_value(const Frame& f, int x, int y, int c);
void set_sample(Frame& f, int x, int y, int c, double v);

// Shapes on transparency whose colour is not black, a soft-edged disc, a few
// lights (beyond 1 in float); RGB frames are opaque. Only exactly rounded
// arithmetic: the same samples on every system.
Frame make_image(SampleKind kind, int width, int height, int channels = 4);

// A smooth luminance pattern, opaque RGBA.
Frame make_noise(SampleKind kind, int width, int height);

}  // namespace ofxtest
