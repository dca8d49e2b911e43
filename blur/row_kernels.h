// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// The per-row work of the blur engine's passes 2 to 4: edge fade, smear and
// resolve along one row of a polar grid. A row is a ray (zoom: the reach ends
// at the row's ends) or a ring (rotation: the reach wraps around the ring).
// Every kernel reads and writes only the row it is given.
#pragma once

#include <cstdint>

#include "blur/cpu_kernels.h"

// A falloff table and its count for each direction along a row: `down`
// works towards lower indices (the center on a ray, falling angles on a
// ring), `up` towards higher ones. Each table holds count + 1 entries, the
// last one 0 (build_falloff_with_guard).
struct RowFalloffs {
    const float* down_weights;
    int down_count;
    const float* up_weights;
    int up_count;
};

// On a ring the reach is not limited by the row; it is limited to 2^24 steps
// (beyond which a step number is no longer exact in single precision) so that
// no length factor can make a loop endless.
inline constexpr int MAX_RING_STEPS = 1 << 24;

// Pass 2 along one row of `length` positions: each position's opacity becomes
// the falloff-weighted mean of the opacities behind it in both directions,
// the reach stretched by its fade factor s (`size`). Writes the seed of the
// accumulator (f × colour, f), the peak f and the faded opacity f.
// `source` is RGBA, `accum` RGBA.
void fade_ray(const float* source, const float* size, int length, const RowFalloffs& fade,
              float* accum, float* peak, float* alpha);
void fade_ring(const float* source, const float* size, int length, const RowFalloffs& fade,
               float* accum, float* peak, float* alpha);
// fade_ray and fade_ring for the positions first .. end − 1 of the row only.
void fade_ray_positions(const float* source, const float* size, int length, const RowFalloffs& fade,
                        float* accum, float* peak, float* alpha, int first, int end);
void fade_ring_positions(const float* source, const float* size, int length, const RowFalloffs& fade,
                         float* accum, float* peak, float* alpha, int first, int end);

// Pass 3 along one row: every emitting position spreads its colour in both
// directions, weighted by its faded opacity and the falloff, its reach scaled
// by its length factor. Adds into `accum` and raises `peak`, positions in
// increasing order, down before up, steps in increasing order. `kernel` is
// one the processor runs (blur_kernels); every kernel gives the same bits.
void smear_ray(const float* source, const uint8_t* emit, const float* alpha,
               const float* length_factor, int length, const RowFalloffs& smear, SmearKernel kernel,
               float* accum, float* peak);
void smear_ring(const float* source, const uint8_t* emit, const float* alpha,
                const float* length_factor, int length, const RowFalloffs& smear, SmearKernel kernel,
                float* accum, float* peak);

// Pass 4 along one row: the colour becomes the accumulated colour over the
// accumulated weight (0 where the peak is 0), the opacity the peak.
void resolve_row(float* source, const float* accum, const float* peak, int length);
