// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// Gaussian falloff tables: the weights of the smears and the edge fades.
#pragma once

#include <cstddef>
#include <vector>

// Fills entries 0 .. n − 1 with exp(−i² / (2σ² + 0.00001)), σ = n / 3;
// nothing when n ≤ 0. Entry 0 is 1 and the last is close to exp(−4.5).
void build_falloff(float* table, int n);

// build_falloff, then entry n = 0 behind the entries in use (the table holds
// n + 1 entries): for very large length factors the step ⌊j / h⌋, formed with
// the reciprocal of h, can round up to the count, and that step then adds
// nothing. Negative n counts as 0.
void build_falloff_with_guard(float* table, int n);

// The four falloff tables of a blur, each one entry longer than its capacity
// (the 0 behind the entries in use), and their counts.
struct BlurFalloffs {
    std::vector<float> outer_weights;
    std::vector<float> inner_weights;
    std::vector<float> outer_fade_weights;
    std::vector<float> inner_fade_weights;
    int outer_count = 0;
    int inner_count = 0;
    int outer_fade_count = 0;
    int inner_fade_count = 0;

    BlurFalloffs(int smear_capacity, int fade_capacity)
        : outer_weights(static_cast<std::size_t>(smear_capacity) + 1),
          inner_weights(static_cast<std::size_t>(smear_capacity) + 1),
          outer_fade_weights(static_cast<std::size_t>(fade_capacity) + 1),
          inner_fade_weights(static_cast<std::size_t>(fade_capacity) + 1) {}
};
