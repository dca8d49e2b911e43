// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// An upper estimate of the work one render of a scenario costs, so that the
// fuzzer keeps every input well under a second: the polar grid's positions
// times the steps each position's fades and smears can take, the noise
// field's cells and the image's pixels. Only the effect's documented
// formulas are used; the estimate decides how small the frame is made and
// whether the host refuses the polar planes, never what is checked.
#pragma once

#include <cstdint>

#include "fuzz/scenario.h"

namespace fuzzing {

struct RenderShape {
    int32_t width = 0;   // input world
    int32_t height = 0;
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    float downsample = 1.0f;
    // Largest magnitude of the Noise Layer's luminance (float layers can
    // hold anything); 1 for the generated noise.
    float noise_peak = 1.0f;
    uint64_t max_handle_bytes = 0;  // the host's limit per handle
};

// Whether any strength or edge fade is set: else a render is the input's copy.
bool blurs(const ParamValues& params);

// Work units, roughly one inner-loop step each.
double estimate_render_work(const ParamValues& params, const RenderShape& shape);

// Positions of the polar grid of a render (0 when there is none), and the
// bytes of its largest plane.
double polar_positions(const ParamValues& params, const RenderShape& shape);

inline constexpr double kWorkBudget = 8.0e6;

}  // namespace fuzzing
